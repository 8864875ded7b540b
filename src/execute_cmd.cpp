// The command dispatcher: every command tree enters here, is forked when it must run in a child,
// gets its own redirections with undo, and goes to the executor of its kind. Also the executor's
// shared state and the descriptor sets that children close.
#include "execute_cmd.h"
#include "eval.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "error.h"
#include "execute_internal.h"
#include "flags.h"
#include "jobs.h"
#include "parse/shell_input.h"
#include "print_cmd.h"
#include "quit.h"
#include "redir.h"
#include "shell.h"
#include "subst.h"
#include "trap.h"
#include "unwind_prot.h"
#include "variables.h"

int last_command_exit_value = 0;
int match_ignore_case = 0;
int executing_builtin = 0;
int expanding_redir = 0;
int subshell_environment = 0;
int subshell_level = 0;
running_command_text the_printed_command_except_trap;
int funcnest_max = 0;
int builtin_ignoring_errexit = 0;

fd_bitmap *current_fds_to_close = nullptr;
command *currently_executing_command = nullptr;
int line_number_for_err_trap = 0;
int special_builtin_failed = 0;
int executing_list = 0;
int lastpipe_opt = 0;
int check_hashed_filenames = 0;
int autocd = 0;

int loop_level = 0;
int breaking = 0;
int continuing = 0;
int comsub_ignore_return = 0;
int funcnest = 0;
shell_variable *this_shell_function = nullptr;
int return_catch_flag = 0;
int return_catch_value = 0;
int returning = 0;
int showing_function_line = 0;
int function_line_number = 0;
int executing_command_builtin = 0;
unsigned long executor_fork_count = 0;

namespace {

// The undo lists of the node being run belong to an unwind entry, so that a jump out of the
// command still puts the descriptors back; the normal road runs the frame.
void protect_undo_lists(std::unique_ptr<redirect> undo, std::unique_ptr<redirect> exec_undo) {
  if (undo) {
    redirect *r = undo.release();
    add_unwind_protect([r] { cleanup_redirects(std::unique_ptr<redirect>(r)); });
  }
  if (exec_undo) {
    redirect *r = exec_undo.release();
    add_unwind_protect([r] { std::unique_ptr<redirect> gone(r); });
  }
}

// A kind record that gets the mark that its failure is ignored, when the command has it.
template <class R> R *marked(R *record, bool ignore_return) {
  if (ignore_return)
    record->flags |= CF_IGNORE_ERREXIT;
  return record;
}

// Runs the ERR trap for a failed command with the line the trap reports.
void error_trap_at_line(int status) {
  last_command_exit_value = status;
  int save_line_number = line_number;
  line_number = line_number_for_err_trap;
  run_error_trap();
  line_number = save_line_number;
}

bool error_trap_set() { return signal_is_trapped(TRAP_ERR) && !signal_is_ignored(TRAP_ERR); }

// The parent's part after forking a node: wait for it unless it runs in the background or feeds
// a pipe, and apply !, the ERR trap and set -e to a ( ) subshell.
int finish_forked_node(command *c, pid_t paren_pid, int asynchronous, int pipe_in, int pipe_out,
                       bool invert, bool user_subshell) {
  close_pipes(pipe_in, pipe_out);
  if (variable_context == 0)
    unlink_fifo_list();
  if (pipe_out != -1)
    return 0;
  stop_pipeline(asynchronous, nullptr);
  if (asynchronous) {
    if (interactive)
      describe_pid(paren_pid);
    run_pending_traps();
    last_command_exit_value = 0;
    return 0;
  }
  bool was_error_trap = error_trap_set();
  bool ignore_return = ignores_errexit(c->flags);
  int exec_result = wait_for(paren_pid);
  if (invert)
    exec_result = invert_status(exec_result);
  last_command_exit_value = exec_result;
  if (user_subshell && !ignore_return && !invert && exec_result != 0) {
    if (was_error_trap)
      error_trap_at_line(exec_result);
    if (exit_immediately_on_error) {
      run_pending_traps();
      jump_to_top_level(TL_ERROR_EXIT);
    }
  }
  return last_command_exit_value;
}

// A node that runs in a forked child: the child runs it and leaves, the parent finishes the job.
[[gnu::cold, gnu::noinline]] int execute_forked_node(command *c, int asynchronous, int pipe_in,
                                                     int pipe_out, fd_bitmap *fds_to_close,
                                                     bool invert) {
  bool user_subshell = c->kind == CK_SUBSHELL || (c->flags & CF_WANT_SUBSHELL);
  bool piped = pipe_in != -1 || pipe_out != -1;
  line_number_for_err_trap = line_number;
  std::string text = make_command_string(c);
  pid_t paren_pid = fork_child(std::move(text), asynchronous);
  if (user_subshell && error_trap_set() && !signal_in_progress(TRAP_DEBUG) && running_trap == 0)
    the_printed_command_except_trap = the_printed_command;
  if (paren_pid == 0) {
    // A group that is a pipeline element or a background job leaves through subshell_exit,
    // which runs an EXIT trap set in it; a ( ) subshell runs its own inside.
    bool via_subshell_exit = c->kind == CK_GROUP && !user_subshell &&
                             ((asynchronous && !piped) || (!asynchronous && piped));
    run_in_child([&] {
      last_command_exit_value =
          execute_in_subshell(c, asynchronous, pipe_in, pipe_out, fds_to_close);
      if (via_subshell_exit)
        subshell_exit(last_command_exit_value);
      return last_command_exit_value;
    });
  }
  if (paren_pid < 0) {
    close_pipes(pipe_in, pipe_out);
    return last_command_exit_value = 1;
  }
  return finish_forked_node(c, paren_pid, asynchronous, pipe_in, pipe_out, invert, user_subshell);
}

// (( )) and [[ ]] run through their own executor.
int execute_arith_or_cond(command *c) {
  return c->kind == CK_ARITH ? execute_arith_command(c->value.Arith)
                             : execute_cond_command(c->value.Cond);
}

// A simple command's road through the dispatcher, with the ERR trap and set -e after it.
[[gnu::always_inline]] inline int dispatch_simple(command *c, int asynchronous, int pipe_in, int pipe_out,
                    fd_bitmap *fds_to_close, bool ignore_return, bool invert) {
  simple_record *simple = c->value.Simple;
  int save_line_number = line_number;
  bool was_error_trap = error_trap_set();
  if (ignore_return)
    simple->flags |= CF_IGNORE_ERREXIT;
  if (c->flags & CF_STDIN_NULL)
    simple->flags |= CF_STDIN_NULL;
  line_number_for_err_trap = line_number = simple->line;
  int exec_result = execute_simple_command(simple, pipe_in, pipe_out, asynchronous, fds_to_close);
  line_number = save_line_number;
  dispose_used_env_vars();

  if (already_making_children && pipe_out == -1) [[unlikely]] {
    pid_t last_pid = last_made_pid;
    stop_pipeline(asynchronous, nullptr);
    if (asynchronous) {
      if (interactive)
        describe_pid(last_pid);
    } else {
      exec_result = wait_for(last_pid);
    }
  }

  bool piped = pipe_in != -1 || pipe_out != -1;
  if (was_error_trap && !ignore_return && !invert && !piped && exec_result != 0) [[unlikely]]
    error_trap_at_line(exec_result);
  if (!ignore_return && !invert &&
      ((posixly_correct && !interactive && special_builtin_failed) ||
       (exit_immediately_on_error && !piped && exec_result != 0))) [[unlikely]] {
    last_command_exit_value = exec_result;
    run_pending_traps();
    jump_to_top_level(TL_ERROR_EXIT);
  }
  return exec_result;
}

// YOSK_EXEC_FORKS reads executor_fork_count, so that tests can show which commands fork.
shell_variable *get_exec_forks(shell_variable *self) {
  var_setvalue(self, std::to_string(executor_fork_count));
  return self;
}

// The counter's variable is bound with the first command the shell runs (and again after the
// variable store was rebuilt).
void bind_fork_counter() {
  static var_context *bound_in = nullptr;
  if (bound_in == global_variables)
    return;
  bound_in = global_variables;
  if (find_variable("YOSK_EXEC_FORKS"))
    return;
  if (shell_variable *v = bind_variable("YOSK_EXEC_FORKS", std::nullopt, 0)) {
    v->get_hook = get_exec_forks;
    v->attributes |= ATTR_INTEGER;
  }
}

// Hands the node to the executor of its kind; part of both roads through the dispatcher.
[[gnu::always_inline]] inline int dispatch_kind(command *c, int asynchronous, int pipe_in, int pipe_out, fd_bitmap *fds_to_close,
                  bool ignore_return, bool invert) {
  int exec_result = 0;
  switch (c->kind) {
  case CK_SIMPLE:
    exec_result =
        dispatch_simple(c, asynchronous, pipe_in, pipe_out, fds_to_close, ignore_return, invert);
    break;
  case CK_FOR:
    exec_result = execute_for_command(marked(c->value.For, ignore_return));
    break;
  case CK_ARITH_FOR:
    exec_result = execute_arith_for_command(marked(c->value.ArithFor, ignore_return));
    break;
  case CK_SELECT:
    exec_result = execute_select_command(marked(c->value.For, ignore_return));
    break;
  case CK_CASE:
    exec_result = execute_case_command(marked(c->value.Case, ignore_return));
    break;
  case CK_WHILE:
    exec_result = execute_while_command(marked(c->value.While, ignore_return));
    break;
  case CK_UNTIL:
    exec_result = execute_until_command(marked(c->value.While, ignore_return));
    break;
  case CK_IF:
    exec_result = execute_if_command(marked(c->value.If, ignore_return));
    break;
  case CK_GROUP:
    if (ignore_return && c->value.Group->body)
      c->value.Group->body->flags |= CF_IGNORE_ERREXIT;
    exec_result = execute_command_internal(c->value.Group->body.get(), asynchronous, pipe_in,
                                           pipe_out, fds_to_close);
    break;
  case CK_CONNECTION:
    exec_result = execute_connection(c, asynchronous, pipe_in, pipe_out, fds_to_close);
    break;
  case CK_ARITH:
  case CK_COND: {
    bool was_error_trap = error_trap_set();
    if (c->kind == CK_ARITH)
      marked(c->value.Arith, ignore_return);
    else
      marked(c->value.Cond, ignore_return);
    line_number_for_err_trap = line_number;
    int save_line_number = line_number;
    exec_result = execute_arith_or_cond(c);
    line_number = save_line_number;
    if (was_error_trap && !ignore_return && !invert && exec_result != 0)
      error_trap_at_line(exec_result);
    if (!ignore_return && !invert && exit_immediately_on_error && exec_result != 0) {
      last_command_exit_value = exec_result;
      run_pending_traps();
      jump_to_top_level(TL_ERROR_EXIT);
    }
    break;
  }
  case CK_FUNCTION_DEF:
    exec_result = execute_intern_function(c->value.Function_def->name.get(), c->value.Function_def);
    break;
  default:
    command_error("execute_command", CE_BAD_TYPE, c->kind, 0);
  }
  return exec_result;
}

} // namespace

void running_command_text::settle_remembered() const {
  switch (from_) {
  case source::simple:
    text_ = simple_words_text(static_cast<const simple_record *>(record_)->words.get());
    break;
  case source::held_words:
    text_ = simple_words_text(held_.get());
    break;
  case source::for_head:
    text_ = for_command_head_text(static_cast<const for_record *>(record_));
    break;
  case source::case_head:
    text_ = case_command_head_text(static_cast<const case_record *>(record_));
    break;
  case source::arith:
    text_ = arith_command_text(static_cast<const word_list *>(record_));
    break;
  case source::cond:
    text_ = cond_command_text(static_cast<const cond_node *>(record_));
    break;
  case source::nothing:
    break;
  }
  from_ = source::nothing;
  record_ = nullptr;
  held_.reset();
}

int shell_control_structure(int kind) {
  switch (kind) {
  case CK_ARITH_FOR:
  case CK_SELECT:
  case CK_ARITH:
  case CK_COND:
  case CK_CASE:
  case CK_WHILE:
  case CK_UNTIL:
  case CK_IF:
  case CK_FOR:
  case CK_GROUP:
  case CK_FUNCTION_DEF:
    return 1;
  default:
    return 0;
  }
}

std::unique_ptr<fd_bitmap> new_fd_bitmap(int size) {
  auto ret = std::make_unique<fd_bitmap>();
  ret->size = size;
  if (size > 0)
    ret->marks.assign(static_cast<std::size_t>(size), 0);
  return ret;
}

void dispose_fd_bitmap(std::unique_ptr<fd_bitmap>) {}

void close_fd_bitmap(fd_bitmap *fdbp) {
  if (!fdbp)
    return;
  for (int i = 0; i < fdbp->size; i++)
    if (fdbp->marks[static_cast<std::size_t>(i)]) {
      close(i);
      fdbp->marks[static_cast<std::size_t>(i)] = 0;
    }
}

int executing_line_number() {
  if (executing && currently_executing_command && !showing_function_line &&
      (variable_context == 0 || interactive_shell == 0)) {
    command *c = currently_executing_command;
    if (c->kind == CK_COND)
      return c->value.Cond->line;
    if (c->kind == CK_ARITH)
      return c->value.Arith->line;
    if (c->kind == CK_ARITH_FOR)
      return c->value.ArithFor->line;
  }
  return line_number;
}

void cleanup_redirects(std::unique_ptr<redirect> list) {
  if (list)
    do_redirections(list.get(), RDF_ACTIVE);
}

void dispose_exec_redirects() { exec_redirection_undo_list.reset(); }

void async_redirect_stdin() {
  int fd = open("/dev/null", O_RDONLY);
  if (fd > 0) {
    dup2(fd, 0);
    close(fd);
  } else if (fd < 0) {
    internal_error("cannot redirect standard input from /dev/null: %s", std::strerror(errno));
  }
}

namespace {

// After a command: outside functions every finished process substitution is closed; inside one
// only those opened since the command started (ofifo of them were open then, as listed; none
// when there is no list).
[[gnu::always_inline]] inline void close_command_fifos(int ofifo, const std::vector<char> *ofifo_list,
                                                    int osize) {
  if (variable_context == 0)
    unlink_fifo_list();
  else if (num_fifos() > ofifo)
    close_new_fifos(ofifo_list ? *ofifo_list : std::vector<char>(), osize);
}

// execute_command inside a function, where the pipes of its arguments' process substitutions
// stay open until it returns.
[[gnu::noinline]] int execute_command_in_function(command *c, fd_bitmap *bitmap) {
  int ofifo = num_fifos();
  int osize = 0;
  std::vector<char> ofifo_list = copy_fifo_list(&osize);
  int result = execute_command_internal(c, 0, -1, -1, bitmap);
  close_command_fifos(ofifo, &ofifo_list, osize);
  return result;
}

} // namespace

int execute_command(command *c) {
  bind_fork_counter();
  current_fds_to_close = nullptr;
  // A top-level command has no descriptors for its children to close yet: an empty set, which
  // costs no allocation for each command of a loop body. Pipelines make their own larger sets.
  fd_bitmap bitmap;
  int result;
  if (variable_context != 0) [[unlikely]] {
    result = execute_command_in_function(c, &bitmap);
  } else {
    result = execute_command_internal(c, 0, -1, -1, &bitmap);
    close_command_fifos(0, nullptr, 0);
  }
  quit_check();
  return result;
}

namespace {

// What every node's run ends with: $? and the traps that came in meanwhile.
int finish_node(int exec_result) {
  last_command_exit_value = exec_result;
  if (catch_flag) [[unlikely]]
    run_pending_traps();
  currently_executing_command = nullptr;
  return last_command_exit_value;
}

// The nodes that need more than the dispatch: inverted, timed, forked or redirected ones,
// subshells and coprocesses.
[[gnu::noinline]] int execute_node_fully(command *c, int asynchronous, int pipe_in, int pipe_out,
                                         fd_bitmap *fds_to_close, bool invert) {
  if (exit_immediately_on_error && invert)
    c->flags |= CF_IGNORE_ERREXIT;

  if (c->kind == CK_SUBSHELL && (c->flags & CF_NO_FORK))
    return execute_in_subshell(c, asynchronous, pipe_in, pipe_out, fds_to_close);

  // Starting a coprocess succeeds like any background command: its status is $? too.
  if (c->kind == CK_COPROC)
    return last_command_exit_value = execute_coproc(c, pipe_in, pipe_out, fds_to_close);

  bool piped = pipe_in != -1 || pipe_out != -1;
  if (c->kind == CK_SUBSHELL || (c->flags & (CF_WANT_SUBSHELL | CF_FORCE_SUBSHELL)) ||
      (shell_control_structure(c->kind) && (piped || asynchronous)))
    return execute_forked_node(c, asynchronous, pipe_in, pipe_out, fds_to_close, invert);

  if (c->flags & CF_TIME_PIPELINE) {
    if (asynchronous) {
      c->flags |= CF_FORCE_SUBSHELL;
      return execute_command_internal(c, 1, pipe_in, pipe_out, fds_to_close);
    }
    int r = time_command(c, asynchronous, pipe_in, pipe_out, fds_to_close);
    currently_executing_command = nullptr;
    return r;
  }

  if (shell_control_structure(c->kind) && c->redirects)
    stdin_redir = stdin_redirects(c->redirects.get());

  // Hook: inside functions the process-substitution state is remembered here.

  std::optional<unwind_frame> loop_redirections;
  if (c->redirects) {
    if (do_redirections(c->redirects.get(), RDF_ACTIVE | RDF_UNDOABLE) != 0) {
      cleanup_redirects(std::move(redirection_undo_list));
      dispose_exec_redirects();
      return last_command_exit_value = 1;
    }
    if (redirection_undo_list || exec_redirection_undo_list) {
      loop_redirections.emplace("loop_redirections", UF_RUN);
      protect_undo_lists(std::move(redirection_undo_list), std::move(exec_redirection_undo_list));
    }
  } else {
    // What performing no redirections would leave.
    redirection_undo_list.reset();
    exec_redirection_undo_list.reset();
  }

  bool ignore_return = ignores_errexit(c->flags);
  quit_check();

  int exec_result = run_frame_on_drop(loop_redirections ? &*loop_redirections : nullptr, [&] {
    return dispatch_kind(c, asynchronous, pipe_in, pipe_out, fds_to_close, ignore_return, invert);
  });

  if (loop_redirections)
    loop_redirections->run();

  if (invert)
    exec_result = invert_status(exec_result);
  if (c->kind == CK_ARITH || c->kind == CK_COND)
    set_pipestatus_from_exit(exec_result);
  return finish_node(exec_result);
}

} // namespace

int execute_command_internal(command *c, int asynchronous, int pipe_in, int pipe_out,
                             fd_bitmap *fds_to_close) {
  if (breaking || continuing || returning) [[unlikely]]
    return last_command_exit_value;
  if (!c || read_but_dont_execute) [[unlikely]]
    return 0;

  quit_check();
  if (catch_flag) [[unlikely]]
    run_pending_traps();

  currently_executing_command = c;
  bool invert = (c->flags & CF_INVERT_STATUS) != 0;
  // Most nodes run in the shell as they stand: no inversion, timing, redirections of their own,
  // forking, pipes or background.
  if ((c->flags & (CF_INVERT_STATUS | CF_WANT_SUBSHELL | CF_FORCE_SUBSHELL | CF_TIME_PIPELINE)) ||
      c->redirects || c->kind == CK_SUBSHELL || c->kind == CK_COPROC || pipe_in != -1 ||
      pipe_out != -1 || asynchronous) [[unlikely]]
    return execute_node_fully(c, asynchronous, pipe_in, pipe_out, fds_to_close, invert);

  // What performing no redirections would leave; with nothing done since the signal check
  // above, it need not be repeated.
  redirection_undo_list.reset();
  exec_redirection_undo_list.reset();
  int exec_result =
      dispatch_kind(c, asynchronous, -1, -1, fds_to_close, ignores_errexit(c->flags), false);
  if (c->kind == CK_ARITH || c->kind == CK_COND)
    set_pipestatus_from_exit(exec_result);
  return finish_node(exec_result);
}
