// The exec builtin: replaces the shell by a program, or makes the command's redirections
// permanent when there is none.
#include <libintl.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "builtins/common.h"
#include "builtins/exit.h"
#include "builtins/getopt.h"
#include "builtins/shopt.h"
#include "command.h"
#include "error.h"
#include "execute_cmd.h"
#include "findcmd.h"
#include "flags.h"
#include "general.h"
#include "jobs.h"
#include "redir.h"
#include "shell.h"
#include "sig.h"
#include "trap.h"
#include "variables.h"
#include "yoskhist.h"

// Turns the first word into a path, gives the process over to it through shell_execve and, when
// that call comes back, either exits or sets the shell up again. What belongs to the running shell
// is given up just before the call: the shell level is lowered, history saved, the original
// signals restored and job control ended. A shell that survives the failure therefore has to pass
// through the steps at the end of exec_builtin. A command made only of redirections returns long
// before any of this.
#define _(s) gettext(s)

namespace {

// The statuses of a program that could not be run, and of one that was not found.
constexpr int exec_status_noexec = 126;
constexpr int exec_status_notfound = 127;

} // namespace

std::string mkdashname(std::string_view name) { return "-" + std::string(name); }

int exec_builtin(word_list *list) {
  // Forgets the name an earlier `exec -a` left, so that it cannot reach a script started by this
  // call.
  exec_argv0.reset();
  bool cleanenv = false, login = false;
  const char *argv0 = nullptr;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "cla:")) != -1) {
    switch (opt) {
    case 'c':
      cleanenv = true;
      break;
    case 'l':
      login = true;
      break;
    case 'a':
      argv0 = list_optarg;
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;

  // The redirections of this command stay in force whatever happens next.
  redirection_undo_list.reset();
  if (list == nullptr)
    return EXIT_SUCCESS;

  // Tested after the empty list has returned, so a restricted shell can still make redirections
  // permanent.
  if (restricted) {
    sh_restricted(nullptr);
    return EXIT_FAILURE;
  }

  std::vector<std::string> args;
  for (word_list *w = list; w; w = w->next.get())
    args.push_back(w->word->text);
  const std::string &name = args[0];

  int exit_value;
  std::optional<std::string> command = absolute_program(name)
                                           ? std::optional<std::string>(name)
                                           : search_for_command(name, SFC_REMEMBER);
  // Nothing was found to run: a directory of that name gives 126, anything else 127.
  if (!command) {
    if (file_isdir(name)) {
      builtin_error(_("%s: cannot execute: %s"), name.c_str(), std::strerror(EISDIR));
      exit_value = exec_status_noexec;
    } else {
      sh_notfound(name.c_str());
      exit_value = exec_status_notfound;
    }
  } else {
    std::string path = full_pathname(*command);
    // The path is settled by now, so these names change only what the program sees as its argument
    // zero. With -l and `-a foo` both args[0] and exec_argv0 become "-foo". name refers to args[0]
    // and changes with it.
    if (argv0) {
      args[0] = login ? mkdashname(argv0) : std::string(argv0);
      exec_argv0 = args[0];
    } else if (login) {
      args[0] = mkdashname(args[0]);
    }

    // The level must drop before the environment is built, or the program would inherit the
    // undiminished value. The failure path below raises it again under the same condition.
    if (!cleanenv) {
      adjust_shell_level(-1);
      maybe_make_export_env();
    }
    static char *empty_env[] = {nullptr};
    char **env = cleanenv ? empty_env : export_env;

    if (interactive_shell && subshell_environment == 0)
      maybe_save_shell_history();
    restore_original_signals();
    if (subshell_environment == 0)
      end_job_control();

    // These pointers lead into the strings of args, which must stay unchanged until shell_execve
    // has returned.
    std::vector<char *> argv;
    for (std::string &a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    exit_value = shell_execve(path.c_str(), argv.data(), env);
    // Saved at once, because the calls that follow can overwrite errno.
    int exec_errno = errno;

    if (!cleanenv)
      adjust_shell_level(1);
    // A status of 127 passes through without a message from here.
    if (exit_value != exec_status_notfound) {
      if (!executable_file(path.c_str())) {
        int e = errno == EISDIR ? EISDIR : exec_errno;
        builtin_error(_("%s: cannot execute: %s"), path.c_str(), std::strerror(e));
        exit_value = exec_status_noexec;
      } else {
        errno = exec_errno;
        file_error(path.c_str());
      }
    }
  }

  // Only a failure gets this far. A subshell leaves in any case, a non-interactive shell unless
  // no_exit_on_failed_exec is set.
  if (subshell_environment || (!interactive && !no_exit_on_failed_exec))
    exit_shell(exit_value);

  initialize_traps();
  initialize_signals(1);
  if (interactive_shell || job_control)
    restart_job_control();
  return exit_value;
}
