// The enable builtin: listing builtins, switching them off and on, and adding builtins from
// shared objects and deleting them again.
#include <cstdio>
#include <dlfcn.h>
#include <libintl.h>
#include <string>
#include <vector>

#include "builtins/common.h"
#include "builtins/getopt.h"
#include "command.h"
#include "flags.h"
#include "shell.h"

#define _(s) gettext(s)

namespace {

// The options, as bits.
constexpr int AFLAG = 0x01;
constexpr int DFLAG = 0x02;
constexpr int FFLAG = 0x04;
constexpr int NFLAG = 0x08;
constexpr int PFLAG = 0x10;
constexpr int SFLAG = 0x20;

// What list_some_builtins shows.
constexpr int ENABLED = 0x1;
constexpr int DISABLED = 0x2;
constexpr int SPECIAL = 0x4;

// The results of enable_shell_command besides success.
constexpr int EX_NOTFOUND = 1;
constexpr int EX_REFUSED = 2;

void list_some_builtins(int filter) {
  for (const shell_builtin *b : shell_builtins) {
    if (b->function == nullptr || (b->flags & BI_DELETED))
      continue;
    if ((filter & SPECIAL) && !(b->flags & BI_SPECIAL))
      continue;
    if ((filter & ENABLED) && (b->flags & BI_ENABLED))
      std::printf("enable %s\n", b->name);
    else if ((filter & DISABLED) && !(b->flags & BI_ENABLED))
      std::printf("enable -n %s\n", b->name);
  }
}

int enable_shell_command(const std::string &name, int disable) {
  shell_builtin *b = builtin_address_internal(name, 1);
  if (b == nullptr)
    return EX_NOTFOUND;
  if (disable)
    b->flags &= ~BI_ENABLED;
  else if (restricted && !(b->flags & BI_ENABLED)) {
    sh_restricted(nullptr);
    return EX_REFUSED;
  } else
    b->flags |= BI_ENABLED;
  return 0;
}

// The number of rows in the table that came from the object handle.
int rows_of_handle(void *handle) {
  int n = 0;
  for (const shell_builtin *b : shell_builtins)
    if (b->handle == handle)
      n++;
  return n;
}

int local_dlclose(void *handle) { return dlclose(handle); }

int dyn_load_builtin(word_list *list, int flags, const char *filename) {
  // Binding every symbol now: a builtin that needs something the shell does not offer is
  // refused here, instead of ending the shell when it first runs.
  void *handle = dlopen(filename, RTLD_NOW);
  if (handle == nullptr) {
    builtin_error(_("cannot open shared object %s: %s"), filename, dlerror());
    return EXIT_FAILURE;
  }
  // The object may be open already for rows loaded earlier: the table holds one reference.
  bool already_open = rows_of_handle(handle) > 0;

  std::vector<const shell_builtin *> found;
  std::vector<std::string> names;
  for (word_list *l = list; l; l = l->next.get()) {
    std::string symbol = l->word->text + "_struct";
    dlerror();
    void *address = dlsym(handle, symbol.c_str());
    if (address == nullptr) {
      const char *why = dlerror();
      builtin_error(_("cannot find %s in shared object %s: %s"), symbol.c_str(), filename,
                    why ? why : _("symbol is null"));
      continue;
    }
    found.push_back(static_cast<const shell_builtin *>(address));
    names.push_back(l->word->text);
  }
  if (found.empty()) {
    local_dlclose(handle);
    return EXIT_FAILURE;
  }

  bool added = false;
  for (std::size_t i = 0; i < found.size(); i++) {
    shell_builtin row = *found[i];
    if (row.name == nullptr)
      row.name = names[i].c_str();
    row.flags &= ~BI_STATIC;
    if (flags & SFLAG)
      row.flags |= BI_SPECIAL;
    row.handle = handle;
    int before = num_shell_builtins;
    // A row replaced in place may have been the last one of another object.
    shell_builtin *old = builtin_address_internal(row.name, 1);
    void *old_handle = old ? old->handle : nullptr;
    install_loaded_builtin(row);
    added = added || num_shell_builtins != before;
    if (old_handle && old_handle != handle && rows_of_handle(old_handle) == 0)
      local_dlclose(old_handle);
  }
  if (already_open)
    local_dlclose(handle);
  if (added)
    initialize_shell_builtins();
  return EXIT_SUCCESS;
}

int dyn_unload_builtin(const std::string &name) {
  shell_builtin *b = builtin_address_internal(name, 1);
  if (b == nullptr) {
    sh_notbuiltin(name.c_str());
    return EXIT_FAILURE;
  }
  if (b->flags & BI_STATIC) {
    builtin_error(_("%s: not dynamically loaded"), name.c_str());
    return EXIT_FAILURE;
  }
  if (b->handle && rows_of_handle(b->handle) == 1 && local_dlclose(b->handle) != 0) {
    builtin_error(_("%s: cannot delete: %s"), name.c_str(), dlerror());
    return EXIT_FAILURE;
  }
  delete_builtin(b);
  return EXIT_SUCCESS;
}

} // namespace

int enable_builtin(word_list *list) {
  int flags = 0;
  const char *filename = nullptr;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "adnpsf:")) != -1) {
    switch (opt) {
    case 'a':
      flags |= AFLAG;
      break;
    case 'n':
      flags |= NFLAG;
      break;
    case 'p':
      flags |= PFLAG;
      break;
    case 's':
      flags |= SFLAG;
      break;
    case 'f':
      flags |= FFLAG;
      filename = list_optarg;
      break;
    case 'd':
      flags |= DFLAG;
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;

  if (restricted && (flags & (FFLAG | DFLAG))) {
    sh_restricted(nullptr);
    return EXIT_FAILURE;
  }

  if (list == nullptr || (flags & PFLAG)) {
    int filter = (flags & NFLAG) ? DISABLED : ENABLED;
    if (flags & AFLAG)
      filter = ENABLED | DISABLED;
    if (flags & SFLAG)
      filter |= SPECIAL;
    list_some_builtins(filter);
    return sh_chkwrite(EXIT_SUCCESS);
  }

  // No completion list of builtin names is kept yet, so nothing needs rebuilding after a load
  // or a delete.
  if (flags & FFLAG)
    return dyn_load_builtin(list, flags, filename);

  int result = EXIT_SUCCESS;
  if (flags & DFLAG) {
    for (; list; list = list->next.get())
      if (dyn_unload_builtin(list->word->text) != EXIT_SUCCESS)
        result = EXIT_FAILURE;
    return result;
  }

  for (; list; list = list->next.get()) {
    int r = enable_shell_command(list->word->text, flags & NFLAG);
    if (r == EX_NOTFOUND)
      sh_notbuiltin(list->word->text.c_str());
    if (r != 0)
      result = EXIT_FAILURE;
  }
  return result;
}
