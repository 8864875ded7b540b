// Subshells: turning the current process into a child that runs one command, for ( ) and for
// compound commands that are piped or run in the background.
#include "alias.h"
#include "builtins/common.h"
#include "eval.h"
#include "execute_cmd.h"
#include "execute_internal.h"
#include "jobs.h"
#include "redir.h"
#include "shell.h"
#include "sig.h"
#include "trap.h"

int execute_in_subshell(command *c, int asynchronous, int pipe_in, int pipe_out,
                        fd_bitmap *fds_to_close) {
  subshell_level++;
  // Decided now because asynchronous is cleared before the answer is used.
  bool should_redir_stdin = asynchronous && (c->flags & CF_STDIN_NULL) && pipe_in == -1 &&
                            stdin_redirects(c->redirects.get()) == 0;
  bool user_subshell = c->kind == CK_SUBSHELL || (c->flags & CF_WANT_SUBSHELL);
  bool user_coproc = c->kind == CK_COPROC;
  // With the inversion flag gone, a node that is its own body is not inverted further down.
  c->flags &= ~(CF_FORCE_SUBSHELL | CF_WANT_SUBSHELL | CF_INVERT_STATUS);

  if (asynchronous) {
    // Hook: original_pgrp becomes -1 here once job control exists.
    if (interactive_shell) {
      expand_aliases = 0;
      inherited_interactive_signals = 1;
    }
    interactive_shell = 0;
  }
  login_shell = interactive = 0;

  if (user_subshell) {
    subshell_environment = SUBENV_PAREN;
  } else {
    subshell_environment = 0;
    if (asynchronous)
      subshell_environment |= SUBENV_ASYNC;
    if (pipe_in != -1 || pipe_out != -1)
      subshell_environment |= SUBENV_PIPE;
    if (user_coproc)
      subshell_environment |= SUBENV_COPROC;
  }

  reset_terminating_signals();
  reset_signal_handlers();
  // Added after the assignments above, which would overwrite it.
  subshell_environment |= SUBENV_TRAPS_RESET;

  if (asynchronous) {
    setup_async_signals();
    // The body then runs in the foreground of this process.
    asynchronous = 0;
  }
  set_sigchld_handler();
  set_sigint_handler();
  without_job_control();

  close_fd_bitmap(fds_to_close);
  // The pipes go in before the redirections, so a redirection of the same descriptor wins over the
  // pipe.
  do_piping(pipe_in, pipe_out);
  coproc_closeall();

  if (user_subshell) {
    stdin_redir = stdin_redirects(c->redirects.get());
    restore_default_signal(TRAP_EXIT);
  }
  if (should_redir_stdin && stdin_redir == 0)
    async_redirect_stdin();

  // The parent applies the node's `!`, so a failed redirection is plain failure here.
  if (c->redirects) {
    if (do_redirections(c->redirects.get(), RDF_ACTIVE) != 0)
      sh_exit(1);
    // Dropped once performed, since c itself may be the command run below and would carry them
    // again.
    c->redirects.reset();
  }

  command *tcom = c;
  if (c->kind == CK_SUBSHELL)
    tcom = c->value.Subshell->body.get();
  else if (c->kind == CK_COPROC)
    tcom = c->value.Coproc->body.get();
  if (tcom && tcom != c) {
    tcom->flags |= c->flags & (CF_TIME_PIPELINE | CF_TIME_POSIX);
    if (c->flags & CF_IGNORE_ERREXIT)
      tcom->flags |= CF_IGNORE_ERREXIT;
  }

  // The last thing the process does: a simple command or ( ) execs without another fork.
  if ((user_subshell || user_coproc) && tcom &&
      (tcom->kind == CK_SIMPLE || tcom->kind == CK_SUBSHELL) &&
      !(tcom->flags & (CF_TIME_PIPELINE | CF_INVERT_STATUS))) {
    // Timed or inverted bodies are left out because this process must outlive them to report the
    // time or change the status.
    tcom->flags |= CF_NO_FORK;
    if (tcom->kind == CK_SIMPLE)
      tcom->value.Simple->flags |= CF_NO_FORK;
  }

  // The body's own inversion is taken off its flags and applied here once: a status of 1 becomes
  // 0. A status that comes from a jump is not inverted.
  bool invert = tcom && (tcom->flags & CF_INVERT_STATUS);
  if (tcom)
    tcom->flags &= ~CF_INVERT_STATUS;

  int result;
  try {
    result = execute_command_internal(tcom, asynchronous, -1, -1, fds_to_close);
    // A return inside the body ends here, and its value becomes the status of the subshell.
    if (returning) {
      returning = 0;
      result = return_catch_value;
    }
    if (invert)
      result = invert_status(result);
  } catch (top_level_unwind &e) {
    result = status_after_jump(e);
  }

  // The status is stored before the EXIT trap runs so that the trap can see it; what run_exit_trap
  // gives back then replaces it.
  if (user_subshell && signal_is_trapped(TRAP_EXIT)) {
    last_command_exit_value = result;
    result = run_exit_trap();
  }
  subshell_level--;
  return result;
}
