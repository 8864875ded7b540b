// Pipelines and lists: `&`, `;`, `&&`, `||` and chains of `|`, with the pipe ends each child
// must close, and the last element of a pipeline run in the shell under lastpipe.
#include <csignal>
#include <optional>
#include <unistd.h>

#include "builtins/common.h"
#include "error.h"
#include "eval.h"
#include "execute_cmd.h"
#include "execute_internal.h"
#include "flags.h"
#include "general.h"
#include "jobs.h"
#include "parse/parse.h"
#include "parse/shell_input.h"
#include "print_cmd.h"
#include "quit.h"
#include "shell.h"
#include "trap.h"
#include "unwind_prot.h"
#include "variables.h"

namespace {

// How far past a pipe's read end a child's descriptor set grows.
constexpr int FD_BITMAP_GROWTH = 8;

// Closes a descriptor at the end of its scope unless it was released first.
class [[nodiscard]] fd_closer {
public:
  explicit fd_closer(int fd) : fd_(fd) {}
  ~fd_closer() {
    if (fd_ >= 0)
      close(fd_);
  }
  // Gives the descriptor up to the caller and leaves -1 behind, which the destructor skips.
  int release() { return std::exchange(fd_, -1); }
  // Two copies would both close the same number, and the second close could hit a descriptor
  // opened in between.
  fd_closer(const fd_closer &) = delete;
  fd_closer &operator=(const fd_closer &) = delete;

private:
  int fd_;
};

// Accepts null, so the loop in execute_pipeline can test a missing second element and simply stop.
bool is_pipe_connection(const command *c) {
  return c && c->kind == CK_CONNECTION && c->value.Connection->connector == '|';
}

int execute_list_element(command *c) { return execute_command(c); }

} // namespace

// Makes the given pipe ends descriptors 0 and 1, with -1 meaning no pipe on that side. With (5,
// 8), 5 is copied onto 0 and 8 onto 1, then 5 and 8 are closed, since a spare write end left open
// would keep the reader from seeing end of file. An end that already has its target number is not
// closed.
void do_piping(int pipe_in, int pipe_out) {
  if (pipe_in != -1) {
    if (dup2(pipe_in, 0) < 0)
      dup_error(pipe_in, 0);
    if (pipe_in > 0)
      close(pipe_in);
  }
  if (pipe_out != -1) {
    if (pipe_out != 1) {
      if (dup2(pipe_out, 1) < 0)
        dup_error(pipe_out, 1);
      if (pipe_out == 0 || pipe_out > 1)
        close(pipe_out);
    }
  }
}

void dup_error(int oldd, int newd) { sys_error("cannot duplicate fd %d to fd %d", oldd, newd); }

void close_pipes(int in, int out) {
  if (in >= 0)
    close(in);
  if (out >= 0)
    close(out);
}

// Uses up s: the saved copy is closed once descriptor 0 refers to it again, so it can be restored
// only once.
void restore_stdin(int s) {
  dup2(s, 0);
  close(s);
}

int execute_connection(command *c, int asynchronous, int pipe_in, int pipe_out,
                       fd_bitmap *fds_to_close) {
  connection *conn = c->value.Connection;
  bool ignore_return = ignores_errexit(c->flags);
  int exec_result = 0;

  switch (conn->connector) {
  case '&': {
    command *first = conn->first.get();
    if (!first)
      return 0;
    if (ignore_return)
      first->flags |= CF_IGNORE_ERREXIT;
    // Without job control of its own, a background command is marked to get a null standard input,
    // unless stdin_redir is set.
    if ((subshell_environment || !job_control) && !stdin_redir)
      first->flags |= CF_STDIN_NULL;
    exec_result = execute_command_internal(first, 1, pipe_in, pipe_out, fds_to_close);
    quit_check();
    // The flag belongs to this run alone; the node stays in the command tree and may be executed
    // again, for instance in a loop body.
    first->flags &= ~CF_STDIN_NULL;
    if (command *second = conn->second.get()) {
      if (ignore_return)
        second->flags |= CF_IGNORE_ERREXIT;
      exec_result = execute_command_internal(second, asynchronous, pipe_in, pipe_out, fds_to_close);
    }
    break;
  }
  case ';': {
    if (ignore_return) {
      if (conn->first)
        conn->first->flags |= CF_IGNORE_ERREXIT;
      if (conn->second)
        conn->second->flags |= CF_IGNORE_ERREXIT;
    }
    executing_list++;
    quit_check();
    // The first status is dropped: `false; true` gives 0, because only the second element sets
    // exec_result.
    execute_list_element(conn->first.get());
    quit_check();
    exec_result =
        execute_command_internal(conn->second.get(), asynchronous, pipe_in, pipe_out, fds_to_close);
    executing_list--;
    break;
  }
  case '|': {
    // Sampled before the pipeline runs, because under lastpipe its last element runs in this shell
    // and could change the trap.
    bool was_error_trap = signal_is_trapped(TRAP_ERR) && !signal_is_ignored(TRAP_ERR);
    bool invert = (c->flags & CF_INVERT_STATUS) != 0;
    // Running the elements can move line_number, so the pipeline's own line is kept for the ERR
    // trap to report.
    line_number_for_err_trap = line_number;
    exec_result = execute_pipeline(c, asynchronous, pipe_in, pipe_out, fds_to_close);
    if (exec_result != 0 && !ignore_return && !invert) {
      if (was_error_trap) {
        last_command_exit_value = exec_result;
        int save_line_number = line_number;
        line_number = line_number_for_err_trap;
        run_error_trap();
        line_number = save_line_number;
      }
      if (exit_immediately_on_error) {
        // status_after_jump reads this value for TL_ERROR_EXIT, so it must be set before the jump.
        last_command_exit_value = exec_result;
        run_pending_traps();
        jump_to_top_level(TL_ERROR_EXIT);
      }
    }
    break;
  }
  case TOK_AND_AND:
  case TOK_OR_OR: {
    if (asynchronous) {
      // The whole list runs in one background child.
      c->flags |= CF_FORCE_SUBSHELL;
      return execute_command_internal(c, 1, pipe_in, pipe_out, fds_to_close);
    }
    executing_list++;
    // The first status is being tested, so its failure must not trigger set -e. The second element
    // gets the flag only when the whole list is exempt: in `a && b`, a failing b still counts.
    if (conn->first)
      conn->first->flags |= CF_IGNORE_ERREXIT;
    exec_result = execute_list_element(conn->first.get());
    quit_check();
    if ((conn->connector == TOK_AND_AND && exec_result == 0) ||
        (conn->connector == TOK_OR_OR && exec_result != 0)) {
      if (ignore_return && conn->second)
        conn->second->flags |= CF_IGNORE_ERREXIT;
      exec_result = execute_list_element(conn->second.get());
    }
    executing_list--;
    break;
  }
  default:
    command_error("execute_connection", CE_BAD_CONNECTOR, conn->connector, 0);
  }
  return exec_result;
}

// Follows the right-nested chain: for `a | b | c` the loop starts a and b, each with a new pipe,
// and leaves c in cmd. prev carries the read end from one element to the next, starting as the
// caller's pipe_in.
int execute_pipeline(command *c, int asynchronous, int pipe_in, int pipe_out,
                     fd_bitmap *fds_to_close) {
  sigchld_blocked blocked;
  bool ignore_return = ignores_errexit(c->flags);
  int prev = pipe_in;
  command *cmd = c;

  while (is_pipe_connection(cmd)) {
    connection *conn = cmd->value.Connection;
    int fildes[2];
    if (pipe(fildes) < 0) {
      sys_error("pipe error");
      terminate_current_pipeline();
      kill_current_pipeline();
      // On this path a prev equal to pipe_in is left alone, as it came from the caller and not
      // from a pipe made here.
      if (prev >= 0 && prev != pipe_in)
        close(prev);
      last_command_exit_value = 1;
      throw_to_top_level();
      // It comes back only while further interrupts are pending: abandon the command anyway.
      jump_to_top_level(TL_DROP_COMMAND);
    }
    // The left element's child closes the read end, which belongs to the next element.
    int size = fds_to_close ? fds_to_close->size : 0;
    // The set must be large enough to index fildes[0]: with no caller's set and a read end of 5,
    // size becomes 13, while a caller's set of 13 already covers it.
    if (fildes[0] >= size)
      size = fildes[0] + FD_BITMAP_GROWTH;
    std::unique_ptr<fd_bitmap> fd_bitmap = new_fd_bitmap(size);
    if (fds_to_close)
      for (int i = 0; i < fds_to_close->size; i++)
        fd_bitmap->marks[static_cast<std::size_t>(i)] =
            fds_to_close->marks[static_cast<std::size_t>(i)];
    fd_bitmap->marks[static_cast<std::size_t>(fildes[0])] = 1;

    {
      // A jump while the element starts must not leave the pipe open in the shell.
      fd_closer prev_closer(prev);
      fd_closer write_closer(fildes[1]);
      fd_closer read_closer(fildes[0]);
      if (ignore_return && conn->first)
        conn->first->flags |= CF_IGNORE_ERREXIT;
      execute_command_internal(conn->first.get(), asynchronous, prev, fildes[1], fd_bitmap.get());
      // The element's executor has closed the two it was given already; closing them again
      // here is harmless, and covers an element that never ran.
      read_closer.release();
    }
    // The read end outlives the block because it was released there; it is now the input of the
    // next element.
    prev = fildes[0];
    cmd = conn->second.get();
  }

  // Taken before the last element runs, since that element may fork processes of its own and
  // change last_made_pid.
  pid_t lastpid = last_made_pid;
  if (ignore_return && cmd)
    cmd->flags |= CF_IGNORE_ERREXIT;

  int lastpipe_jid = -1;
  int saved_stdin = -1;
  // The last element runs here only if it reads from a pipe and its output goes to no further
  // pipe.
  bool lastpipe = lastpipe_opt && !job_control && !asynchronous && pipe_out == -1 && prev > 0;
  if (lastpipe) {
    // If standard input cannot be saved, lastpipe is given up and the element is started with prev
    // as its input pipe, as usual.
    saved_stdin = move_to_high_fd(0, 1, -1);
    if (saved_stdin >= 0) {
      do_piping(prev, -1);
      // The pipe is already descriptor 0 and prev was closed by do_piping, so the element must not
      // be handed that number again.
      prev = -1;
      freeze_jobs_list();
      lastpipe_jid = stop_pipeline(0, nullptr);
    } else {
      lastpipe = false;
    }
  }

  int exec_result;
  try {
    exec_result = execute_command_internal(cmd, asynchronous, prev, pipe_out, fds_to_close);
  } catch (...) {
    // A jump out of the last element, such as `exit`, must not leave the shell reading from the
    // pipe or its jobs list frozen.
    if (saved_stdin >= 0)
      restore_stdin(saved_stdin);
    if (lastpipe)
      unfreeze_jobs_list();
    throw;
  }
  if (saved_stdin >= 0)
    restore_stdin(saved_stdin);
  quit_check();

  if (lastpipe) {
    // The shell's own pid stands for the last element in the job, so that job_exit_status can take
    // its status into account.
    append_process(std::optional<std::string>(the_printed_command),
                   static_cast<pid_t>(dollar_dollar_pid), exec_result, lastpipe_jid);
    int waited = lastpid > 0 ? wait_for(lastpid) : 0;
    // The slot may be empty after the wait, so it is checked before use. Without it exec_result
    // stands, except under pipefail: for `false | true`, exec_result is 0 and waited is 1, giving
    // 1.
    if (lastpipe_jid >= 0 && lastpipe_jid < js.job_slots && jobs[lastpipe_jid]) {
      exec_result = job_exit_status(lastpipe_jid);
    } else if (pipefail_opt && exec_result == 0) {
      // The rightmost failure counts: the shell's own element when it failed, else the rest.
      exec_result = waited;
    }
    unfreeze_jobs_list();
  }
  return exec_result;
}
