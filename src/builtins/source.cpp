// The `.` and source builtins: find the file, bind any arguments as the positional parameters
// for its run, and run it with the file evaluator.
#include <optional>
#include <string>

#include "builtins/common.h"
#include "builtins/evalfile.h"
#include "builtins/getopt.h"
#include "command.h"
#include "execute_cmd.h"
#include "findcmd.h"
#include "flags.h"
#include "general.h"
#include "shell.h"
#include "sig.h"
#include "trap.h"
#include "unwind_prot.h"
#include "variables.h"

int source_uses_path = 1;
int source_searches_cwd = 1;

namespace {

// The positional parameters the file's arguments replaced come back, unless a `set` at the top
// level replaced them again while the file ran.
void maybe_pop_dollar_vars() {
  if (variable_context == 0 && (dollar_vars_changed() & 0x4))
    dispose_saved_dollar_vars();
  else
    pop_dollar_vars();
  if (debugging_mode)
    pop_args();
  set_dollar_vars_unchanged();
}

} // namespace

int source_builtin(word_list *list) {
  if (no_options(list))
    return STATUS_USAGE;
  list = loptend;
  if (list == nullptr) {
    builtin_error("filename argument required");
    builtin_usage();
    return STATUS_USAGE;
  }
  const std::string &name = list->word->text;
  if (restricted && name.find('/') != std::string::npos) {
    sh_restricted(name.c_str());
    return 1;
  }

  // The name as given, or the file found for it on PATH.
  std::optional<std::string> found;
  const std::string *filename = nullptr;
  if ((posixly_correct && name.find('/') != std::string::npos) || absolute_pathname(name)) {
    filename = &name;
  } else if (source_uses_path) {
    found = find_path_file(name);
    if (found)
      filename = &*found;
  }
  if (!filename) {
    if (source_searches_cwd == 0) {
      builtin_error("%s: file not found", name.c_str());
      if (posixly_correct && interactive_shell == 0 && executing_command_builtin == 0) {
        last_command_exit_value = 1;
        jump_to_top_level(TL_EXIT_SHELL);
      }
      return 1;
    }
    filename = &name;
  }

  // Binding the arguments and setting the DEBUG trap aside (the file runs without it unless
  // set -T passes it on) push clean-ups for the file's end; without either there is no frame.
  word_list *args = list->next.get();
  bool debug_trap_set_aside = !function_trace_mode && signal_is_trapped(TRAP_DEBUG);
  std::optional<unwind_frame> frame;
  if (args || debug_trap_set_aside)
    frame.emplace("source", UF_RUN);
  if (args) {
    push_dollar_vars();
    add_unwind_protect([] { maybe_pop_dollar_vars(); });
    remember_args(args, 1);
    if (debugging_mode)
      push_args(args);
  }
  set_dollar_vars_unchanged();
  if (debug_trap_set_aside)
    set_aside_trap(TRAP_DEBUG, 1);
  return source_file(*filename, args != nullptr);
}
