// Running traps: the handler that records trapped signals, the runner of the recorded traps at
// safe points, and the synchronous EXIT, DEBUG, ERR, RETURN and interrupt traps, each with the
// shell's state ($?, PIPESTATUS, the parser, the pipeline being built) kept around it.
#include <cerrno>
#include <cstdint>
#include <unistd.h>

#include "builtins/builtins.h"
#include "builtins/evalstring.h"
#include "error.h"
#include "execute_cmd.h"
#include "jobs.h"
#include "lib/skarvel/skarvel.h"
#include "parse/parse.h"
#include "quit.h"
#include "shell.h"
#include "subst.h"
#include "trap.h"
#include "unwind_prot.h"
#include "variables.h"
#include "yoskline.h"

volatile std::sig_atomic_t catch_flag = 0;
int running_trap = 0;
volatile std::sig_atomic_t trapped_signal_received = 0;
int trap_saved_exit_value = 0;

namespace {

// Evaluation flags of trap commands.
constexpr int TRAP_EVAL_FLAGS = PE_NONINTERACTIVE | PE_NO_HISTORY | PE_RESET_LINE;
// DEBUG, ERR and RETURN traps report the line of the command they run for.
constexpr int TRAP_EVAL_FLAGS_KEEP_LINE = PE_NONINTERACTIVE | PE_NO_HISTORY;

// Marks slot sig as running its trap and running_trap as sig's for the guard's lifetime; the
// marks come off also when a jump leaves the trap, so that the trap can run again.
class [[nodiscard]] trap_running {
public:
  explicit trap_running(int sig) : sig_(sig), saved_running_(running_trap) {
    sigmodes[sig] |= SIG_TRAP_RUNNING;
    sigmodes[sig] &= ~SIG_CHANGED_WHILE_RUNNING;
    running_trap = sig + 1;
  }
  ~trap_running() {
    run_trap_cleanup(sig_);
    running_trap = saved_running_;
  }
  trap_running(const trap_running &) = delete;
  trap_running &operator=(const trap_running &) = delete;

private:
  int sig_;
  int saved_running_;
};

// The pipeline being built, put aside while a trap runs commands of its own; it comes back, and
// what the trap left unfinished is dropped, also when a jump leaves the trap.
class [[nodiscard]] pipeline_saved {
public:
  explicit pipeline_saved(bool active) : active_(active) {
    if (active_)
      save_pipeline(1);
  }
  ~pipeline_saved() { restore(); }
  void restore() {
    if (active_)
      restore_pipeline(1);
    active_ = false;
  }
  pipeline_saved(const pipeline_saved &) = delete;
  pipeline_saved &operator=(const pipeline_saved &) = delete;

private:
  bool active_;
};

// The parser's state and the assignments of the command being expanded, put aside while a trap
// parses and runs its own commands, with the pipeline being built when asked.
class [[nodiscard]] trap_state_saved {
public:
  explicit trap_state_saved(bool pipeline) : pipeline_(pipeline) {
    save_parser_state(&parser_);
    varlist_ = std::move(subst_assign_varlist);
  }
  void restore() {
    pipeline_.restore();
    subst_assign_varlist = std::move(varlist_);
    restore_parser_state(&parser_);
  }
  trap_state_saved(const trap_state_saved &) = delete;
  trap_state_saved &operator=(const trap_state_saved &) = delete;

private:
  parser_state_rec parser_;
  std::unique_ptr<word_list> varlist_;
  pipeline_saved pipeline_;
};

bool has_command(int sig) {
  return (sigmodes[sig] & SIG_TRAPPED) && trap_list[sig].kind == TRAP_SLOT_COMMAND;
}

bool runnable(int sig) { return has_command(sig) && !(sigmodes[sig] & SIG_TRAP_RUNNING); }

// The trap of a caught signal, run from run_pending_traps.
void run_signal_trap(int sig) {
  std::string text = trap_list[sig].command;
  trap_running running(sig);
  trap_state_saved saved(true);
  pending_traps[sig] = 0;
  evalstring(std::move(text), "trap", TRAP_EVAL_FLAGS);
  saved.restore();
}

// A signal recorded for a slot that no longer has a command: one that arrived just before its
// trap was reset. Without any trap the signal's own action is taken after all.
void bad_pending_trap(int sig) {
  internal_warning("run_pending_traps: bad value in trap_list[%d]: %p", sig,
                   static_cast<const void *>(&trap_list[sig]));
  if (trap_list[sig].kind == TRAP_SLOT_NONE) {
    internal_warning("run_pending_traps: signal handler is SIG_DFL, resending %d (%s) to myself",
                     sig, signal_name(sig));
    kill(getpid(), sig);
  }
}

} // namespace

void trap_handler(int sig) {
  if (sig <= 0 || sig >= NSIG || !(sigmodes[sig] & SIG_TRAPPED))
    return;
  // A signal that arrives while its trap is being changed to something else is dropped.
  if (trap_list[sig].kind != TRAP_SLOT_COMMAND)
    return;
  int saved_errno = errno;
  catch_flag = 1;
  pending_traps[sig] = pending_traps[sig] + 1;
  trapped_signal_received = sig;
  // `wait` returns at once with 128 plus the signal; the trap runs after it.
  if (this_shell_builtin == wait_builtin)
    wait_signal_received = sig;
  if ((sk_skarvel_state & SKS_SIGNAL_HANDLER) && interrupt_immediately == 0)
    yoskline_set_event_hook();
  signal_pipe_notify();
  errno = saved_errno;
}

void run_pending_traps() {
  if (catch_flag == 0)
    return;
  catch_flag = 0;
  trapped_signal_received = 0;
  const int old_exit_value = last_command_exit_value;
  array_ptr old_pipestatus = save_pipestatus_array();

  for (int sig = 1; sig < NSIG; sig++) {
    if (pending_traps[sig] == 0)
      continue;
    // A trap already running (the signal came again while its commands ran) runs again when
    // they are done, not inside itself.
    if (sigmodes[sig] & SIG_TRAP_RUNNING) {
      catch_flag = 1;
      continue;
    }
    if (sig == SIGINT) {
      pending_traps[sig] = 0;
      run_interrupt_trap();
      interrupt_state = 0;
    } else if (sig == SIGCHLD && has_command(sig)) {
      // Once for each child reaped since the last run.
      int count = pending_traps[sig];
      pending_traps[sig] = 0;
      trap_running running(sig);
      run_sigchld_trap(count);
    } else if (has_command(sig)) {
      run_signal_trap(sig);
    } else {
      pending_traps[sig] = 0;
      bad_pending_trap(sig);
    }
    // The counts were cleared before the traps ran: a signal that came while its trap ran is
    // still pending, for the next safe point.
    if (returning)
      break;
  }

  restore_pipestatus_array(std::move(old_pipestatus));
  last_command_exit_value = old_exit_value;
}

void check_signals() { quit_check(); }

void check_signals_and_traps() {
  check_signals();
  run_pending_traps();
}

void run_sigchld_trap(int nchild) {
  auto *text = new std::string(trap_list[SIGCHLD].command);
  unwind_frame frame("SIGCHLD trap", UF_RUN);
  unwind_protect_mem(&last_command_exit_value);
  unwind_protect_mem(&last_command_exit_signal);
  unwind_protect_mem(&last_made_pid);
  add_unwind_protect(
      [saved = static_cast<int>(interrupt_immediately)] { interrupt_immediately = saved; });
  unwind_protect_mem(&jobs_list_frozen);
  unwind_protect_mem(&this_shell_builtin);
  unwind_protect_mem(&running_trap);
  save_pipeline(1);
  add_unwind_protect([] { restore_pipeline(1); });
  auto *varlist = new std::unique_ptr<word_list>(std::move(subst_assign_varlist));
  add_unwind_protect(
      [](void *p) {
        std::unique_ptr<std::unique_ptr<word_list>> held(
            static_cast<std::unique_ptr<word_list> *>(p));
        subst_assign_varlist = std::move(*held);
      },
      varlist);
  // Put back first (unless the trap's commands changed the trap), then freed.
  add_unwind_protect(
      [](void *p) {
        std::unique_ptr<std::string> held(static_cast<std::string *>(p));
        maybe_set_sigchld_trap(*held);
      },
      text);

  running_trap = SIGCHLD + 1;
  // Children the trap's commands reap do not queue it again while it runs.
  set_impossible_sigchld_trap();
  jobs_list_frozen = 1;
  for (int i = 0; i < nchild; i++)
    parse_and_execute(*text, "trap", PE_NO_HISTORY | PE_RESET_LINE);
}

int maybe_call_trap_handler(int sig) {
  if (!signal_is_trapped(sig) || signal_is_ignored(sig))
    return 0;
  switch (sig) {
  case TRAP_EXIT:
    run_exit_trap();
    break;
  case SIGINT:
    run_interrupt_trap();
    break;
  case TRAP_DEBUG:
    run_debug_trap();
    break;
  case TRAP_ERR:
    run_error_trap();
    break;
  default:
    trap_handler(sig);
    break;
  }
  return 1;
}

int _run_trap_internal(int sig, const char *tag) {
  if (!runnable(sig))
    return 0;
  std::string text = trap_list[sig].command;
  trap_running running(sig);
  array_ptr old_pipestatus = save_pipestatus_array();
  trap_state_saved saved(sig != TRAP_DEBUG);

  const bool keep_line = sig == TRAP_DEBUG || sig == TRAP_ERR || sig == TRAP_RETURN;
  parse_and_execute(std::move(text), tag, keep_line ? TRAP_EVAL_FLAGS_KEEP_LINE : TRAP_EVAL_FLAGS);
  int status = last_command_exit_value;

  saved.restore();
  restore_pipestatus_array(std::move(old_pipestatus));
  // A `return` in the trap returns from the function or sourced file that was running.
  if (returning && return_catch_flag)
    return_catch_value = status;
  return status;
}

void run_trap_cleanup(int sig) {
  if (sig >= 0 && sig < BASE_NSIG)
    sigmodes[sig] &= ~(SIG_TRAP_RUNNING | SIG_CHANGED_WHILE_RUNNING);
}

int run_exit_trap() {
  // Without a trap nothing runs: $? is the status and PIPESTATUS stays as it is, so the process
  // on its way out copies neither.
  if (!runnable(TRAP_EXIT))
    return last_command_exit_value;
  trap_saved_exit_value = last_command_exit_value;

  std::string text = trap_list[TRAP_EXIT].command;
  // The EXIT trap runs at most once: it stays marked as running and is no longer trapped.
  sigmodes[TRAP_EXIT] &= ~SIG_TRAPPED;
  sigmodes[TRAP_EXIT] |= SIG_TRAP_RUNNING;
  int status = trap_saved_exit_value;
  running_trap = 1;
  try {
    reset_parser();
    parse_and_execute(std::move(text), "exit trap", TRAP_EVAL_FLAGS);
    if (returning && return_catch_flag) {
      returning = 0;
      status = return_catch_value;
    }
  } catch (const top_level_unwind &jump) {
    if (jump.code == TL_ERROR_EXIT || jump.code == TL_EXIT_SHELL)
      status = last_command_exit_value;
  }
  running_trap = 0;
  return status;
}

int run_debug_trap() {
  if (!runnable(TRAP_DEBUG))
    return 0;
  const pid_t saved_pgrp = pipeline_pgrp;
  pipeline_pgrp = 0;
  pipeline_saved pipeline(true);
  stop_making_children();

  int status = _run_trap_internal(TRAP_DEBUG, "debug trap");

  pipeline_pgrp = saved_pgrp;
  pipeline.restore();
  if (pipeline_pgrp > 0)
    give_terminal_to(pipeline_pgrp, 1);
  notify_and_cleanup();

  // Debugger mode: status 2 returns from the function being run.
  if (debugging_mode && status == 2 && return_catch_flag) {
    return_catch_value = 2;
    returning = 1;
  }
  return status;
}

void run_error_trap() {
  if (runnable(TRAP_ERR))
    _run_trap_internal(TRAP_ERR, "error trap");
}

void run_return_trap() {
  if (runnable(TRAP_RETURN))
    _run_trap_internal(TRAP_RETURN, "return trap");
}

void run_interrupt_trap() { _run_trap_internal(SIGINT, "interrupt trap"); }

sig_handler_t trap_to_sighandler(int sig) {
  if (signal_is_ignored(sig) || signal_is_hard_ignored(sig))
    return SIG_IGN;
  if (signal_is_trapped(sig))
    return trap_handler;
  return SIG_DFL;
}

sig_handler_t set_sigint_handler() {
  if (signal_is_hard_ignored(SIGINT))
    return SIG_IGN;
  if (signal_is_ignored(SIGINT))
    return set_signal_handler(SIGINT, SIG_IGN);
  if (signal_is_trapped(SIGINT))
    return set_signal_handler(SIGINT, trap_handler);
  return set_signal_handler(SIGINT, interactive ? sigint_sighandler : termsig_sighandler);
}
