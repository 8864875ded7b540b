// The command builtin: runs a name without looking up functions, optionally along the
// standard path, or describes names (-v, -V).
#include <libintl.h>

#include <unistd.h>

#include "builtins/common.h"
#include "builtins/getopt.h"
#include "builtins/type.h"
#include "command.h"
#include "copy_cmd.h"
#include "execute_cmd.h"
#include "flags.h"
#include "make_cmd.h"
#include "shell.h"
#include "unwind_prot.h"
#include "variables.h"

// Runs a command with function lookup turned off, or describes names instead, optionally with PATH
// swapped for the standard one. The old PATH is handed to an unwind action before the swap, and
// both ways of finishing run that frame before returning. To run a command, the words are copied
// into a fresh simple command, flagged and passed to execute_command, whose result is returned.
#define _(s) gettext(s)

std::string get_standard_path() {
  std::size_t len = confstr(_CS_PATH, nullptr, 0);
  // The length from confstr counts the final null, so 0 is no value and 1 an empty one.
  // "/bin:/usr/bin" gives 14, and the resize below cuts the string back to 13.
  if (len > 1) {
    std::string p(len, '\0');
    confstr(_CS_PATH, p.data(), len);
    p.resize(len - 1);
    return p;
  }
  return "/bin:/usr/bin:/sbin:/usr/sbin:/etc:/usr/etc";
}

// No saved value means PATH was unset before, so it is unset again rather than bound to an empty
// string.
void restore_path(std::optional<std::string> saved) {
  if (saved)
    bind_variable("PATH", *saved, 0);
  else
    unbind_variable("PATH");
  stupidly_hack_special_variables("PATH");
}

int command_builtin(word_list *list) {
  int verbose = 0;
  bool use_standard_path = false;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "pvV")) != -1) {
    switch (opt) {
    case 'p':
      use_standard_path = true;
      break;
    case 'V':
      verbose = DESCRIBE_SHORT | DESCRIBE_ABSOLUTE;
      break;
    case 'v':
      verbose = DESCRIBE_REUSABLE;
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;
  if (list == nullptr)
    return EXIT_SUCCESS;

  if (use_standard_path && restricted) {
    sh_restricted("-p");
    return EXIT_FAILURE;
  }

  unwind_frame frame("command_builtin", UF_RUN);
  if (use_standard_path) {
    const std::string *path = get_string_value("PATH");
    auto *saved =
        new std::optional<std::string>(path ? std::optional<std::string>(*path) : std::nullopt);
    // The action owns the heap copy and deletes it, so it must run exactly once.
    add_unwind_protect([saved] {
      restore_path(std::move(*saved));
      delete saved;
    });
    bind_variable("PATH", get_standard_path(), 0);
    stupidly_hack_special_variables("PATH");
  }

  if (verbose) {
    int found_any = 0;
    for (; list; list = list->next.get()) {
      if (describe_command(list->word->text, verbose))
        found_any = 1;
      else if (verbose & DESCRIBE_SHORT)
        sh_notfound(list->word->text.c_str());
    }
    frame.run();
    return sh_chkwrite(found_any ? EXIT_SUCCESS : EXIT_FAILURE);
  }

  constexpr int command_flags = CF_NO_FUNCTIONS | CF_NO_EXPANSION | CF_COMMAND_BUILTIN;
  std::unique_ptr<command> cmd = make_bare_simple_command();
  // The new command gets its own copy of the words; list stays with the caller.
  cmd->value.Simple->words = copy_word_list(list);
  cmd->flags |= command_flags;
  cmd->value.Simple->flags |= command_flags;
  int result = execute_command(cmd.get());
  frame.run();
  return result;
}
