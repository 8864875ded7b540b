// Acting on recorded signals: the interrupt jump, the top-level clean-up, the TMOUT exit and the
// death by a fatal signal.
#include "quit.h"

#include <cstdio>
#include <unistd.h>

#include "builtins/common.h"
#include "builtins/evalstring.h"
#include "builtins/exit.h"
#include "execute_cmd.h"
#include "jobs.h"
#include "parse/parse.h"
#include "shell.h"
#include "subst.h"
#include "trap.h"
#include "unwind_prot.h"
#include "yoskhist.h"
#include "yoskline.h"

namespace {

// termsig_handler has started; the process is ending.
int termsig_in_progress = 0;

// Carries out what signal handlers only recorded. An interrupt unwinds nested evaluators, parser
// state and unwind-protects before jumping to the top level; a TMOUT expiry runs the logout step
// and exits; a fatal signal cleans up and is then sent again to the process. The clean-up paths
// share this reset, so no loop or function state outlives the abandoned command.
void zero_loop_and_function_state() {
  funcnest = 0;
  breaking = 0;
  continuing = 0;
  loop_level = 0;
  return_catch_flag = 0;
  returning = 0;
  comsub_ignore_return = 0;
  executing_list = 0;
}

// Ends only because parse_and_execute_cleanup lowers the level it tests.
void unwind_evaluators() {
  while (parse_and_execute_level)
    parse_and_execute_cleanup();
}

} // namespace

void throw_to_top_level() {
  int consumed = 0;
  if (interrupt_state) {
    // A status of 128 or more is kept; a smaller one becomes 130 for SIGINT, which is 2.
    if (last_command_exit_value < 128)
      last_command_exit_value = 128 + SIGINT;
    interrupt_state = interrupt_state - 1;
    consumed = 1;
  }
  if (interrupt_state)
    return;

  // Must come before the next line sets the 128 bit: status 130 gives signal 2, but status 1 gives
  // 0 and only then becomes 129.
  last_command_exit_signal = last_command_exit_value > 128 ? last_command_exit_value - 128 : 0;
  last_command_exit_value |= 128;

  if (signal_is_trapped(SIGINT))
    run_interrupt_trap();

  unwind_evaluators();
  give_terminal_to(shell_pgrp, 0);
  sigprocmask(SIG_SETMASK, &top_level_mask, nullptr);

  reset_parser();
  if (interactive)
    yoskline_reset();

  unlink_fifo_list();
  run_unwind_protects();
  zero_loop_and_function_state();

  if (interactive && consumed) {
    std::fflush(stdout);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }

  // A non-interactive shell survives only if it is an interactive one still starting up, or if
  // SIGINT was pending and is trapped.
  if (interactive || (interactive_shell && shell_initialized == 0) ||
      (consumed && signal_is_trapped(SIGINT)))
    jump_to_top_level(TL_DROP_COMMAND);
  jump_to_top_level(TL_EXIT_SHELL);
}

void top_level_cleanup() {
  unwind_evaluators();
  unlink_fifo_list();
  run_unwind_protects();
  zero_loop_and_function_state();
}

void read_timeout_handler() {
  // Cleared first, so that a quit check during the logout file does not enter this handler again.
  read_timeout_expired = 0;
  std::printf("\a%s\n", "timed out waiting for input: auto-logout");
  std::fflush(stdout);
  // The shell leaves with the status of the last command, not that of the logout file.
  int status = last_command_exit_value;
  yosk_logout();
  last_command_exit_value = status;
  jump_to_top_level(TL_EXIT_SHELL);
}

void termsig_handler(int sig) {
  if (termsig_in_progress)
    return;
  termsig_in_progress = 1;
  terminating_signal = 0;

  if (sig == SIGINT && signal_is_trapped(SIGINT))
    run_interrupt_trap();

  if (interactive_shell && interactive && (sig == SIGHUP || sig == SIGTERM) && remember_on_history)
    maybe_save_shell_history();

  if (sig == SIGHUP && (interactive || (subshell_environment & (SUBENV_COMSUB | SUBENV_PROCSUB))))
    hangup_all_jobs();

  end_job_control();
  unlink_fifo_list();
  zero_loop_and_function_state();

  run_exit_trap();

  std::fflush(stdout);
  std::fflush(stderr);
  // The default action must be restored and the signal unblocked before kill, so that the parent
  // sees a death by this signal.
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  kill(getpid(), sig);
  // Only a signal that cannot end a process gets here.
  _exit(128 + sig);
}
