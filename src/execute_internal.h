// What the executor's own files share: the leaving of forked children and small predicates.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdio_ext.h>
#include <unistd.h>

#include "builtins/common.h"
#include "command.h"
#include "execute_cmd.h"
#include "jobs.h"
#include "print_cmd.h"
#include "redir.h"
#include "shell.h"
#include "sig.h"
#include "trap.h"
#include "unwind_prot.h"

// The status a child leaves with after a jump to the top level: $? for `exit`, the failing
// status for set -e, and 1 for anything else.
inline int status_after_jump(const top_level_unwind &e) {
  if (e.code == TL_EXIT_SHELL)
    return last_command_exit_value;
  if (e.code == TL_ERROR_EXIT && last_command_exit_value != 0)
    return last_command_exit_value;
  return 1;
}

// Runs f in a forked child (or in a process about to be replaced) and ends the process: with f's
// status, or after a jump to the top level with $? for `exit` and 1 for anything else. Nothing
// thrown in the child ever reaches the parent's frames copied into it.
template <class F> [[noreturn]] void run_in_child(F &&f) {
  int status;
  try {
    status = f();
  } catch (top_level_unwind &e) {
    status = status_after_jump(e);
  } catch (subshell_restart &) {
    throw;
  } catch (...) {
    std::fflush(stdout);
    _exit(1);
  }
  // An EXIT trap the child set for itself runs as it ends.
  subshell_exit(status);
}

// Runs f. A dropped command on its way to its catch point first gives back what the frame
// holds (scopes, descriptors, call-stack entries), so that the shell reads its next command in
// the state it had before the command; other jumps leave the frame to their catcher.
template <class F> int run_frame_on_drop(unwind_frame *frame, F &&f) {
  try {
    return f();
  } catch (top_level_unwind &e) {
    if (e.code == TL_DROP_COMMAND && frame)
      frame->run();
    throw;
  }
}

// make_child, counting the processes the executor forks.
inline pid_t fork_child(std::string text, int async) {
  pid_t pid = make_child(std::move(text), async);
  if (pid > 0)
    executor_fork_count++;
  return pid;
}

// The running builtin is the one named; loaded builtins cannot replace these names.
inline bool builtin_named(const char *name) {
  // Most builtins differ from the few asked about in their first byte.
  return current_builtin && current_builtin->name && current_builtin->name[0] == name[0] &&
         std::strcmp(current_builtin->name, name) == 0;
}

// execute_builtin for eval, command, source, ., unset, mapfile, readarray and return (named by
// row_name), which may need more than the call: a scope, suspended set -e.
int execute_named_builtin(sh_builtin_func_t builtin, const char *row_name, word_list *words,
                          int flags, int subshell);

// execute_builtin, made part of its callers on the common road.
[[gnu::always_inline]] inline int run_builtin(sh_builtin_func_t builtin, word_list *words,
                                              int flags, int subshell) {
  // Which builtin this is, by the row the lookup found for it; most builtins differ from the
  // few that need more than the call in their first byte.
  if (current_builtin && current_builtin->function == builtin && current_builtin->name) {
    // The first bytes of eval, command, source, ., unset, mapfile, readarray and return.
    switch (current_builtin->name[0]) {
    case 'e':
    case 'c':
    case 's':
    case '.':
    case 'u':
    case 'm':
    case 'r':
      return execute_named_builtin(builtin, current_builtin->name, words, flags, subshell);
    default:
      break;
    }
  }
  executing_builtin++;
  return builtin(words ? words->next.get() : nullptr);
}

// What follows a builtin or function run by execute_builtin_or_function: its output, and the
// undo list kept while it ran (none when it had no redirections) put back into effect.
[[gnu::always_inline]] inline int finish_builtin_or_function(int result, bool is_command,
                                                          std::unique_ptr<redirect> kept) {
  // What could not be written before the descriptors go back is dropped, never written to the
  // restored standard output. When everything was written and no flag is set, nothing is left;
  // most builtins write nothing, and then there is nothing to flush.
  if ((__fpending(stdout) != 0 || ferror_unlocked(stdout) || feof_unlocked(stdout)) &&
      (fflush_unlocked(stdout) != 0 || ferror_unlocked(stdout) || feof_unlocked(stdout))) {
    __fpurge(stdout);
    clearerr_unlocked(stdout);
  }
  // `command exec` with redirections keeps them, as exec alone does.
  if (is_command && this_shell_builtin && this_shell_builtin == builtin_address("exec"))
    redirection_undo_list = std::move(exec_redirection_undo_list);
  else if (kept)
    redirection_undo_list = std::move(kept);
  if (redirection_undo_list)
    cleanup_redirects(std::move(redirection_undo_list));
  // Hook: process substitutions opened by the command close here.
  return result;
}

// execute_builtin_or_function for a command with redirections; is_command tells that the builtin
// is `command`.
int execute_redirected_builtin_or_function(word_list *words, sh_builtin_func_t builtin,
                                           shell_variable *var, redirect *redirects,
                                           fd_bitmap *fds_to_close, int flags, bool is_command);

// execute_builtin_or_function, made part of its callers on the common road.
[[gnu::always_inline]] inline int run_builtin_or_function(word_list *words,
                                                          sh_builtin_func_t builtin,
                                                          shell_variable *var, redirect *redirects,
                                                          fd_bitmap *fds_to_close, int flags) {
  bool is_command = builtin && builtin_named("command");
  // Hook: the process-substitution state is remembered here.
  if (redirects)
    return execute_redirected_builtin_or_function(words, builtin, var, redirects, fds_to_close,
                                                  flags, is_command);
  // What performing no redirections would leave.
  redirection_undo_list.reset();
  exec_redirection_undo_list.reset();
  int result = builtin ? run_builtin(builtin, words, flags, 0)
                       : execute_function(var, words, flags, fds_to_close, 0, 0);
  return finish_builtin_or_function(result, is_command, nullptr);
}

// A failure of the node does not trigger set -e or the ERR trap.
inline bool ignores_errexit(int flags) { return (flags & CF_IGNORE_ERREXIT) != 0; }

// 0 becomes 1 and anything else 0.
inline int invert_status(int status) { return status == 0 ? 1 : 0; }

// Raises loop_level for the life of a loop; every road out puts back the level it found, also
// when an abandoned command already reset it to 0 on the way to the top level.
class [[nodiscard]] loop_depth {
public:
  loop_depth() : saved_(loop_level) { loop_level++; }
  ~loop_depth() { loop_level = saved_; }
  loop_depth(const loop_depth &) = delete;
  loop_depth &operator=(const loop_depth &) = delete;

private:
  int saved_;
};

// Arithmetic words with nothing that expansion would change: they are their own expansion.
bool literal_arith_words(const word_list *words);

// After each pass of a loop body: reaps finished jobs in a script, acts on signals, and tells
// whether the loop must end (break, a continue of an outer loop, or a pending return).
bool loop_must_end();

// The record printed into the shared buffer, which becomes the running command's text too when
// `remembered`.
template <class R>
[[gnu::noinline]] void print_command_text(const R *record, void (*print)(const R *),
                                          bool remembered) {
  the_printed_command.clear();
  print(record);
  if (remembered)
    the_printed_command_except_trap = the_printed_command;
}

// The record becomes the running command's text, unless a trap is running. It is printed into
// the shared buffer at once when `printed` asks for it (redirections print with the printer's
// state) and for the last element of a lastpipe pipeline, which names its process by the
// buffer; otherwise the text is made when someone reads it.
template <class R>
[[gnu::always_inline]] inline void remember_command_text(const R *record,
                                                         void (*print)(const R *), bool printed) {
  bool remembered = !signal_in_progress(TRAP_DEBUG) && running_trap == 0;
  if (printed || lastpipe_opt) [[unlikely]]
    print_command_text(record, print, remembered);
  else if (remembered)
    the_printed_command_except_trap.remember(record);
}
