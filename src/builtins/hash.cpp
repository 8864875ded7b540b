// The hash builtin: listing, adding, removing and printing remembered command locations.
#include <libintl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "builtins/common.h"
#include "builtins/getopt.h"
#include "builtins/type.h"
#include "command.h"
#include "findcmd.h"
#include "flags.h"
#include "general.h"
#include "hashcmd.h"
#include "shell.h"
#include "variables.h"

// Keeps the table of remembered command paths on the user's behalf. hash_builtin reads the options
// and then lists the table, prints the paths of given names, or works through the names one by
// one, storing a given path, removing an entry or searching afresh with add_hashed_command.
// Emptying the table comes before any work on names. A name that fails sets the final status but
// does not stop the ones after it.
#define _(s) gettext(s)

namespace {

using phash_entry = hash_entry<std::unique_ptr<phash_data>>;

int print_hash_info(const phash_entry *item) {
  std::printf("%4d\t%s\n", item->hit_count, item->data->path.c_str());
  return 0;
}

// Prints an entry as a command that hash_builtin accepts back through its -p option.
int print_portable_hash_info(const phash_entry *item) {
  std::printf("builtin hash -p %s %s\n", item->data->path.c_str(), item->key.c_str());
  return 0;
}

// hash -t: the remembered path of each name; 1 when one of them is not remembered.
int list_hashed_filename_targets(word_list *list, int portable) {
  int all_found = 1;
  // With several names each path is preceded by its name and a tab; a single name gets the bare
  // path.
  bool multiple = list->next != nullptr;
  for (word_list *l = list; l; l = l->next.get()) {
    const char *name = l->word->text.c_str();
    std::optional<std::string> target = phash_search(l->word->text);
    if (!target) {
      all_found = 0;
      sh_notfound(name);
      continue;
    }
    if (portable)
      std::printf("builtin hash -p %s %s\n", target->c_str(), name);
    else {
      if (multiple)
        std::printf("%s\t", name);
      std::printf("%s\n", target->c_str());
    }
  }
  return sh_chkwrite(all_found ? EXIT_SUCCESS : EXIT_FAILURE);
}

} // namespace

// Returns 0 when there is nothing to complain about, which includes functions and builtins: they
// are not stored, and an entry already under that name is left as it is.
int add_hashed_command(std::string_view name, int quiet) {
  if (find_function(name) || find_shell_builtin(name))
    return 0;
  // Dropping the old entry first means that a failed search leaves nothing remembered for the
  // name.
  phash_remove(name);
  std::optional<std::string> full_path = find_user_command(name);
  if (full_path && executable_file(full_path->c_str())) {
    phash_insert(name, *full_path, dot_found_in_search, 0);
    return 0;
  }
  if (!quiet)
    sh_notfound(std::string(name).c_str());
  return 1;
}

// Returns 0 for an empty table and 1 after printing, so that the caller can choose its own message
// for the empty case.
int print_hashed_commands(int portable) {
  if (hash_size(hashed_filenames.get()) == 0)
    return 0;
  if (!portable)
    std::printf(_("hits\tcommand\n"));
  hash_walk(static_cast<const phash_table *>(hashed_filenames.get()),
            portable ? print_portable_hash_info : print_hash_info);
  return 1;
}

int hash_builtin(word_list *list) {
  if (!hashing_enabled) {
    builtin_error(_("hashing disabled"));
    return EXIT_FAILURE;
  }

  bool delete_it = false, list_portably = false, expunge = false, list_targets = false;
  const char *pathname = nullptr;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "dlp:rt")) != -1) {
    switch (opt) {
    case 'd':
      delete_it = true;
      break;
    case 'l':
      list_portably = true;
      break;
    case 'p':
      pathname = list_optarg;
      break;
    case 'r':
      expunge = true;
      break;
    case 't':
      list_targets = true;
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;

  if (list_targets && list == nullptr) {
    sh_needarg("-t");
    return EXIT_FAILURE;
  }

  // Without names the table is listed, but `hash -r` alone must fall through to the flush.
  if (list == nullptr && !expunge) {
    // In POSIX mode an empty table produces no output.
    if (!print_hashed_commands(list_portably) && !posixly_correct)
      std::printf(_("%s: hash table empty\n"), this_command_name);
    return sh_chkwrite(EXIT_SUCCESS);
  }

  // Flushing comes first, so `hash -r ls` empties the table and then looks up ls. Together with
  // -t, the names are sought in the emptied table.
  if (expunge)
    phash_flush();

  if (list_targets)
    return list_hashed_filename_targets(list, list_portably);

  // Refused before the loop, so no name is bound to such a path.
  if (restricted && pathname && std::strchr(pathname, '/')) {
    sh_restricted(pathname);
    return EXIT_FAILURE;
  }

  int status = EXIT_SUCCESS;
  for (; list; list = list->next.get()) {
    const std::string &w = list->word->text;
    // A name that already says where the program is needs no remembering, and skipping it is no
    // failure.
    if (absolute_program(w))
      continue;
    // A path from -p wins over -d when both are given, and every remaining name is bound to that
    // same path.
    if (pathname) {
      if (is_directory(pathname)) {
        builtin_error("%s: %s", pathname, std::strerror(EISDIR));
        status = EXIT_FAILURE;
      } else {
        phash_insert(w, pathname, 0, 0);
      }
    } else if (delete_it) {
      // An empty table remembers nothing either.
      if (!hashed_filenames || phash_remove(w)) {
        sh_notfound(w.c_str());
        status = EXIT_FAILURE;
      }
    } else if (add_hashed_command(w, 0)) {
      status = EXIT_FAILURE;
    }
  }
  return sh_chkwrite(status);
}
