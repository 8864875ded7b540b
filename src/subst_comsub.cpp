// Word expansion: command substitution, the output of a command run in a child of the shell
// read back as the text of the expansion.
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "builtins/common.h"
#include "builtins/evalfile.h"
#include "builtins/evalstring.h"
#include "command.h"
#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "input.h"
#include "jobs.h"
#include "lib/sh/zread.h"
#include "shell.h"
#include "sig.h"
#include "subst.h"
#include "trap.h"
#include "variables.h"

int last_command_subst_pid = -1;
int current_command_subst_pid = -1;

namespace {

// How much of the output the first read takes, on the stack: enough for the usual short output.
// A larger buffer there would put the frames of the read itself (and of a SIGCHLD handler run
// during it) further down the stack, and each page the shell writes after a fork costs it a
// fault.
constexpr std::size_t comsub_block = 256;
// Output that fills the first block is read on in blocks of this size.
constexpr std::size_t comsub_large_block = 65536;

// The child's side: runs the text with its output on the pipe and never returns.
[[noreturn]] void comsub_child(std::string_view string, const int fildes[2], int pflags) {
  subst_child([&] {
    set_sigint_handler();
    free_pushed_string_input();
    if (dup2(fildes[1], 1) < 0) {
      sys_error("command_substitute: cannot duplicate pipe as fd 1");
      std::fflush(stderr);
      _exit(1);
    }
    if (fildes[1] > 2)
      close(fildes[1]);
    if (fildes[0] > 2)
      close(fildes[0]);
    interactive = 0;
    subshell_environment |= SUBENV_COMSUB;
    if (!posixly_correct) {
      builtin_ignoring_errexit = 0;
      // SHELLOPTS changes only when set -e was on.
      if (change_flag('e', FLAG_OFF) == 1)
        set_shellopts();
    }
    return run_subst_text(std::string(string), "command substitution", pflags);
  });
}

} // namespace

[[noreturn]] void subst_child(const std::function<int()> &body) {
  int result = 1;
  // The child has a copy of the parent's stack: no jump may leave this frame.
  try {
    result = body();
  } catch (const top_level_unwind &u) {
    result = (u.code == TL_ERROR_EXIT || u.code == TL_EXIT_SHELL) ? last_command_exit_value : 1;
  } catch (...) {
    result = 1;
  }
  flush_pending_output(stdout);
  flush_pending_output(stderr);
  _exit(result);
}

int run_subst_text(std::string text, const char *from, int pflags) {
  remove_quoted_escapes(text);
  startup_state = 2;
  int result = 1;
  // The child's own catch point: return, exit and errors end the substitution only.
  try {
    subshell_level++;
    result = parse_and_execute(std::move(text), from, pflags);
    subshell_level--;
    if (returning && return_catch_flag) {
      returning = 0;
      result = return_catch_value;
    }
  } catch (const top_level_unwind &u) {
    result = (u.code == TL_ERROR_EXIT || u.code == TL_EXIT_SHELL) ? last_command_exit_value : 1;
  }
  last_command_exit_value = result;
  result = run_exit_trap();
  unlink_fifo_list();
  return result;
}

std::optional<std::string> read_comsub(int fd, int quoted, int *rflag) {
  if (rflag)
    *rflag = 0;
  const bool esc_is_ifs = ifs_cmap[static_cast<unsigned char>(quote_escape_char)];
  const bool null_is_ifs = ifs_cmap[static_cast<unsigned char>(quoted_null_char)];
  const bool qctx = quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC);
  std::string istring;
  char small[comsub_block];
  std::unique_ptr<char[]> large;
  char *buf = small;
  std::size_t size = sizeof small;
  for (;;) {
    ssize_t n = zread(fd, buf, size);
    if (n <= 0)
      break;
    for (ssize_t i = 0; i < n; i++) {
      char c = buf[i];
      if (c == '\0')
        continue;
      if (qctx) {
        istring += quote_escape_char;
      } else if (c == quote_escape_char && !esc_is_ifs) {
        istring += quote_escape_char;
        if (rflag)
          *rflag = WF_HAS_LITERAL_ESCAPE;
      } else if ((c == quoted_null_char && !null_is_ifs) || (c == ' ' && ifs_is_null)) {
        istring += quote_escape_char;
      }
      istring += c;
    }
    if (!large && static_cast<std::size_t>(n) == size) {
      large = std::make_unique_for_overwrite<char[]>(comsub_large_block);
      buf = large.get();
      size = comsub_large_block;
    }
  }
  if (istring.empty())
    return std::nullopt;
  if (qctx) {
    while (istring.size() >= 2 && istring.back() == '\n' &&
           istring[istring.size() - 2] == quote_escape_char)
      istring.resize(istring.size() - 2);
  } else {
    std::size_t end = istring.find_last_not_of('\n');
    istring.resize(end == std::string::npos ? 0 : end + 1);
  }
  return istring;
}

param_word command_substitute(std::string_view string, int quoted) {
  if (string.empty() || string == "\n")
    return {};
  // One rebuild of the exported environment here saves one in every later child, unless the
  // command's own assignments are about to change it.
  if (!(subst_assign_varlist && garglist))
    maybe_make_export_env();
  int pflags = PE_NO_HISTORY | (interactive && sourcelevel == 0 ? PE_RESET_LINE : 0);

  int fildes[2];
  if (pipe(fildes) < 0) {
    sys_error("cannot make pipe for command substitution");
    return {};
  }
  const pid_t old_pid = last_made_pid;
  const pid_t old_pipeline_pgrp = pipeline_pgrp;
  if (!(subshell_environment & SUBENV_PIPE))
    pipeline_pgrp = shell_pgrp;
  cleanup_the_pipeline();
  // The child's command evaluator measures the stack left; finding its limit once here spares
  // every child the system calls that find it.
  stack_nearly_exhausted();
  const pid_t old_async_pid = last_asynchronous_pid;
  // A program named by literal words needs no copy of the shell to start it.
  pid_t pid = spawn_substitution_command(string, fildes[0], fildes[1]);
  if (pid < 0)
    pid = make_child(std::nullopt, subshell_environment & SUBENV_ASYNC);
  last_asynchronous_pid = old_async_pid;
  if (pid == 0) {
    reset_signal_handlers();
    subshell_environment |= SUBENV_TRAPS_RESET;
  }
  set_sigchld_handler();
  stop_making_children();
  if (pid != 0)
    pipeline_pgrp = old_pipeline_pgrp;
  if (pid < 0) {
    sys_error("cannot make child for command substitution");
    last_made_pid = old_pid;
    close(fildes[0]);
    close(fildes[1]);
    return {};
  }
  if (pid == 0)
    comsub_child(string, fildes, pflags);

  close(fildes[1]);
  int tflag = 0;
  std::optional<std::string> istring = read_comsub(fildes[0], quoted, &tflag);
  close(fildes[0]);
  current_command_subst_pid = pid;
  last_command_exit_value = wait_for(pid);
  last_command_subst_pid = pid;
  last_made_pid = old_pid;
  // An interrupted substitution interrupts the command around it.
  if (last_command_exit_value == 128 + SIGINT && last_command_exit_signal == SIGINT)
    kill(getpid(), SIGINT);
  if (interactive && pipeline_pgrp != 0 && !(subshell_environment & SUBENV_ASYNC))
    give_terminal_to(pipeline_pgrp, 0);
  return {std::move(istring), tflag};
}
