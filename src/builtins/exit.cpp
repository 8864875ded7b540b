// The exit and logout builtins: a warning about stopped jobs first in an interactive shell,
// the logout file of a login shell, then the jump that leaves through the exit path.
#include "builtins/exit.h"

#include <cstdio>

#include "builtins/common.h"
#include "builtins/evalfile.h"
#include "execute_cmd.h"
#include "jobs.h"
#include "shell.h"
#include "sig.h"
#include "trap.h"

std::optional<std::string> exec_argv0;
int check_jobs_at_exit = 0;

namespace {
// Attempts to run the logout file; only the first runs it.
int sourced_logout = 0;
} // namespace

int exit_builtin(word_list *list) {
  if (interactive) {
    std::fputs(login_shell ? "logout\n" : "exit\n", stderr);
    std::fflush(stderr);
  }
  return exit_or_logout(list);
}

int logout_builtin(word_list *list) {
  if (login_shell == 0) {
    builtin_error("not login shell: use `exit'");
    return 1;
  }
  return exit_or_logout(list);
}

int exit_or_logout(word_list *list) {
  bool leave_now = interactive == 0 || last_shell_builtin == exit_builtin ||
                   last_shell_builtin == logout_builtin || last_shell_builtin == jobs_builtin;
  if (!leave_now) {
    bool stopped = false, running = false;
    for (int i = 0; i < js.job_slots; i++) {
      if (!jobs[i])
        continue;
      stopped = stopped || jobs[i]->state == JS_STOPPED;
      running = running || jobs[i]->state == JS_RUNNING;
    }
    if (stopped || (check_jobs_at_exit && running)) {
      std::fputs(stopped ? "There are stopped jobs.\n" : "There are running jobs.\n", stderr);
      if (check_jobs_at_exit)
        list_all_jobs(JLIST_NORMAL);
      // An exit right after this one leaves.
      last_shell_builtin = this_shell_builtin = exit_builtin;
      return 1;
    }
  }
  int status = (running_trap == 1 && list == nullptr) ? trap_saved_exit_value : get_exitstat(list);
  yosk_logout();
  last_command_exit_value = status;
  jump_to_top_level(TL_EXIT_SHELL);
}

void yosk_logout() {
  if (login_shell && sourced_logout++ == 0 && subshell_environment == 0)
    maybe_execute_file("~/.yosk_logout", 1);
}
