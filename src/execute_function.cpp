// Builtins and shell functions: running them in the shell with their redirections undone after,
// or in a child forked for a pipeline or background job; the function-call frame; defining
// functions.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

#include "array.h"
#include "builtins/common.h"
#include "copy_cmd.h"
#include "error.h"
#include "execute_cmd.h"
#include "execute_internal.h"
#include "flags.h"
#include "general.h"
#include "jobs.h"
#include "make_cmd.h"
#include "parse/shell_input.h"
#include "redir.h"
#include "shell.h"
#include "subst.h"
#include "trap.h"
#include "unwind_prot.h"
#include "variables.h"

namespace {

// The undo list kept while a builtin or function runs belongs to an unwind entry until the
// command is done, so that a jump out of it still puts the descriptors back.
class [[nodiscard]] saved_redirects {
public:
  explicit saved_redirects(std::unique_ptr<redirect> list) {
    if (!list)
      return;
    frame_.emplace("saved redirects", UF_DISCARD);
    list_ = list.release();
    redirect *r = list_;
    add_unwind_protect([r] { cleanup_redirects(std::unique_ptr<redirect>(r)); });
  }
  // Ownership back from the unwind entry, which is dropped. When the frame is gone already (a
  // builtin's error cleaned up the whole unwind stack before it jumped), its entry has put the
  // descriptors back and released the list: nothing comes back.
  std::unique_ptr<redirect> take() {
    if (!frame_)
      return nullptr;
    bool still_ours = frame_->on_stack();
    frame_->discard();
    frame_.reset();
    redirect *r = std::exchange(list_, nullptr);
    return still_ours ? std::unique_ptr<redirect>(r) : nullptr;
  }
  ~saved_redirects() {
    // Only reached on the normal road when nobody took the list: put the descriptors back.
    if (frame_ && std::uncaught_exceptions() == 0)
      cleanup_redirects(take());
  }
  saved_redirects(const saved_redirects &) = delete;
  saved_redirects &operator=(const saved_redirects &) = delete;

private:
  std::optional<unwind_frame> frame_;
  redirect *list_ = nullptr;
};

// The call-stack arrays, by name with the hash worked out once, and their lookups.
constexpr hashed_name funcname_name("FUNCNAME");
constexpr hashed_name source_name("YOSK_SOURCE");
constexpr hashed_name lineno_name("YOSK_LINENO");
remembered_lookup funcname_lookup{funcname_name};
remembered_lookup source_lookup{source_name};
remembered_lookup lineno_lookup{lineno_name};

// The call-stack arrays as a call found them.
struct call_stack_vars {
  shell_variable *funcname = nullptr;
  shell_variable *source = nullptr;
  shell_variable *lineno = nullptr;
};

// The array of an existing indexed-array variable, or null.
array *call_stack_array(shell_variable *v) { return v && array_p(v) ? array_cell(v) : nullptr; }

// Drops the innermost entry of each array the call pushed onto; the body may have unset or
// replaced a variable, whose array is then left alone (and whose record may be gone, so it is
// looked at only when it is still the one found).
void pop_call_stack(const call_stack_vars &vars) {
  // Newest push first, so that the elements kept for reuse come back in the order the next
  // call takes them.
  const std::pair<remembered_lookup *, shell_variable *> arrays[] = {
      {&lineno_lookup, vars.lineno},
      {&source_lookup, vars.source},
      {&funcname_lookup, vars.funcname}};
  for (const auto &[name, var] : arrays)
    if (var && find_variable(*name) == var)
      if (array *a = call_stack_array(var))
        array_shift(a, 1, 0);
}

// What a call in the shell itself changes and gives back when its frame runs: the call-stack
// arrays it pushed onto and the executor's state around the body. One record per active call,
// innermost last; the frame's one entry knows its record by position, since a jump may run the
// frame after the caller's stack is gone.
struct call_record {
  call_stack_vars vars;
  int line_number;
  int return_catch_flag;
  shell_variable *this_shell_function;
  int loop_level;
  int funcnest;
};
std::vector<call_record> call_records;

// Ends the call of record `index`, in the order its state was set up, newest first: the
// executor's state, then the scope (with the positional parameters), then, with the scope gone
// so that the global arrays are the ones found, the call-stack entries.
void end_call(std::size_t index) {
  if (index >= call_records.size())
    return;
  call_record r = call_records[index];
  call_records.resize(index);
  funcnest = r.funcnest;
  loop_level = r.loop_level;
  this_shell_function = r.this_shell_function;
  return_catch_flag = r.return_catch_flag;
  line_number = r.line_number;
  pop_context();
  pop_call_stack(r.vars);
}

// Each call runs its own copy of the function's body, since the executor marks the tree it
// runs. The copy a call leaves behind is kept for the next call of the same body and brought
// back to the body's state in place: that costs a walk over the tree instead of building and
// releasing every record. A kept copy is only taken when it has the body's shape and texts, so
// that it ends up equal to a fresh copy; anything else gets a fresh copy.

// Puts the word's flags back; false when it differs from `from` in anything else.
bool refresh_word(word_desc *to, const word_desc *from) {
  if (!to || !from)
    return to == from;
  if (to->text != from->text)
    return false;
  to->flags = from->flags;
  return true;
}

bool refresh_words(word_list *to, const word_list *from) {
  for (; to && from; to = to->next.get(), from = from->next.get())
    if (!refresh_word(to->word.get(), from->word.get()))
      return false;
  return !to && !from;
}

bool refresh_redirect_chain(redirect *to, const redirect *from) {
  for (; to && from; to = to->next.get(), from = from->next.get()) {
    if (!refresh_word(to->source.filename.get(), from->source.filename.get()) ||
        !refresh_word(to->target.filename.get(), from->target.filename.get()) ||
        to->heredoc_delimiter != from->heredoc_delimiter)
      return false;
    to->source.dest = from->source.dest;
    to->redir_flags = from->redir_flags;
    to->open_flags = from->open_flags;
    to->instruction = from->instruction;
    to->target.dest = from->target.dest;
  }
  return !to && !from;
}

// Most commands have no redirections.
bool refresh_redirects(redirect *to, const redirect *from) {
  return (!to && !from) || refresh_redirect_chain(to, from);
}

// The pairs of nodes, copy and original, that a walk has still to visit. A null on one side only
// means that the shapes differ. The list is kept between walks, so that a walk allocates nothing.
template <class T> class node_pairs {
public:
  explicit node_pairs(std::vector<std::pair<T *, const T *>> &pending) : pending_(pending) {
    pending_.clear();
  }
  bool keep(T *to, const T *from) {
    if (!to || !from)
      return to == from;
    pending_.emplace_back(to, from);
    return true;
  }
  bool next(T *&to, const T *&from) {
    if (pending_.empty())
      return false;
    std::tie(to, from) = pending_.back();
    pending_.pop_back();
    return true;
  }

private:
  std::vector<std::pair<T *, const T *>> &pending_;
};

// The [[ ]] nodes still to be walked.
std::vector<std::pair<cond_node *, const cond_node *>> cond_pending;
// The commands still to be walked.
std::vector<std::pair<command *, const command *>> command_pending;

bool refresh_cond(cond_node *to, const cond_node *from) {
  node_pairs<cond_node> walk(cond_pending);
  if (!walk.keep(to, from))
    return false;
  cond_node *t;
  const cond_node *f;
  while (walk.next(t, f)) {
    if (t->kind != f->kind || !refresh_word(t->op.get(), f->op.get()) ||
        !walk.keep(t->left.get(), f->left.get()) || !walk.keep(t->right.get(), f->right.get()))
      return false;
    t->flags = f->flags;
    t->line = f->line;
  }
  return true;
}

// Brings `to`, an earlier copy of `from`, back to what copy_command(from) would give: the same
// fields as the copier sets them. False when the two differ in shape or text; `to` then still
// holds a whole tree, to be released.
bool refresh_copy(command *to, const command *from) {
  node_pairs<command> walk(command_pending);
  auto keep = [&walk](command *t, const command *f) { return walk.keep(t, f); };
  if (!keep(to, from))
    return false;
  command *t;
  const command *f;
  while (walk.next(t, f)) {
    if (t->kind != f->kind || !refresh_redirects(t->redirects.get(), f->redirects.get()))
      return false;
    t->flags = f->flags;
    t->line = f->line;
    const command_value &fv = f->value;
    command_value &tv = t->value;
    bool same = true;
    switch (f->kind) {
    case CK_FOR:
    case CK_SELECT:
      same = refresh_word(tv.For->name.get(), fv.For->name.get()) &&
             refresh_words(tv.For->words.get(), fv.For->words.get()) &&
             keep(tv.For->action.get(), fv.For->action.get());
      tv.For->flags = fv.For->flags;
      tv.For->line = fv.For->line;
      break;
    case CK_CASE: {
      same = refresh_word(tv.Case->subject.get(), fv.Case->subject.get());
      pattern_list *tp = tv.Case->clauses.get();
      const pattern_list *fp = fv.Case->clauses.get();
      for (; same && tp && fp; tp = tp->next.get(), fp = fp->next.get()) {
        same = refresh_words(tp->patterns.get(), fp->patterns.get()) &&
               keep(tp->action.get(), fp->action.get());
        tp->flags = fp->flags;
      }
      same = same && !tp && !fp;
      tv.Case->flags = fv.Case->flags;
      tv.Case->line = fv.Case->line;
      break;
    }
    case CK_WHILE:
    case CK_UNTIL:
      same = keep(tv.While->test.get(), fv.While->test.get()) &&
             keep(tv.While->action.get(), fv.While->action.get());
      tv.While->flags = fv.While->flags;
      break;
    case CK_IF:
      same = keep(tv.If->test.get(), fv.If->test.get()) &&
             keep(tv.If->then_part.get(), fv.If->then_part.get()) &&
             keep(tv.If->else_part.get(), fv.If->else_part.get());
      tv.If->flags = fv.If->flags;
      break;
    case CK_SIMPLE:
      same = refresh_words(tv.Simple->words.get(), fv.Simple->words.get()) &&
             refresh_redirects(tv.Simple->redirects.get(), fv.Simple->redirects.get());
      tv.Simple->flags = fv.Simple->flags;
      tv.Simple->line = fv.Simple->line;
      break;
    case CK_CONNECTION:
      // The copier gives a connection its connector and its two commands only.
      same = tv.Connection->connector == fv.Connection->connector &&
             keep(tv.Connection->first.get(), fv.Connection->first.get()) &&
             keep(tv.Connection->second.get(), fv.Connection->second.get());
      tv.Connection->flags = 0;
      break;
    case CK_FUNCTION_DEF:
      same = refresh_word(tv.Function_def->name.get(), fv.Function_def->name.get()) &&
             tv.Function_def->defining_file == fv.Function_def->defining_file &&
             keep(tv.Function_def->body.get(), fv.Function_def->body.get());
      tv.Function_def->flags = fv.Function_def->flags;
      tv.Function_def->line = fv.Function_def->line;
      break;
    case CK_GROUP:
      // Nor does it give a group its flags.
      same = keep(tv.Group->body.get(), fv.Group->body.get());
      tv.Group->flags = 0;
      break;
    case CK_ARITH:
      same = refresh_words(tv.Arith->expression.get(), fv.Arith->expression.get());
      tv.Arith->flags = fv.Arith->flags;
      tv.Arith->line = fv.Arith->line;
      break;
    case CK_COND:
      same = refresh_cond(tv.Cond, fv.Cond);
      break;
    case CK_ARITH_FOR:
      same = refresh_words(tv.ArithFor->init.get(), fv.ArithFor->init.get()) &&
             refresh_words(tv.ArithFor->test.get(), fv.ArithFor->test.get()) &&
             refresh_words(tv.ArithFor->step.get(), fv.ArithFor->step.get()) &&
             keep(tv.ArithFor->action.get(), fv.ArithFor->action.get());
      tv.ArithFor->flags = fv.ArithFor->flags;
      tv.ArithFor->line = fv.ArithFor->line;
      break;
    case CK_SUBSHELL:
      same = keep(tv.Subshell->body.get(), fv.Subshell->body.get());
      tv.Subshell->flags = fv.Subshell->flags;
      break;
    case CK_COPROC:
      same =
          tv.Coproc->name == fv.Coproc->name && keep(tv.Coproc->body.get(), fv.Coproc->body.get());
      tv.Coproc->flags = fv.Coproc->flags;
      break;
    default:
      same = false;
    }
    if (!same)
      return false;
  }
  return true;
}

// Copies left by ended calls, by the body they were made from; a few, so that a loop calling a
// handful of functions finds each one's copy. The slots own their copies but are never
// destroyed: releasing a copy at exit would tell the running command's text about it, and that
// may be gone by then.
struct kept_copy {
  const command *body;
  command *copy;
};
constexpr std::size_t KEPT_COPIES = 4;
// The kept copies; an empty slot has no copy.
kept_copy kept_copies[KEPT_COPIES];
// The slot the next kept copy takes when none is empty.
std::size_t next_kept_slot = 0;

// The copy of body that a call runs.
std::unique_ptr<command> copy_for_call(const command *body) {
  for (kept_copy &k : kept_copies) {
    if (k.copy && k.body == body) {
      std::unique_ptr<command> copy(std::exchange(k.copy, nullptr));
      if (refresh_copy(copy.get(), body))
        return copy;
      break;
    }
  }
  return copy_command(body);
}

// Keeps the copy an ended call ran for the next call of body.
void keep_copy(const command *body, std::unique_ptr<command> copy) {
  if (!copy)
    return;
  kept_copy *slot = nullptr;
  for (kept_copy &k : kept_copies) {
    if (k.copy && k.body == body)
      return;
    if (!k.copy && !slot)
      slot = &k;
  }
  if (!slot) {
    slot = &kept_copies[next_kept_slot];
    next_kept_slot = (next_kept_slot + 1) % KEPT_COPIES;
    std::unique_ptr<command> old(std::exchange(slot->copy, nullptr));
  }
  slot->body = body;
  slot->copy = copy.release();
}

// How much stack a function call must leave free for the commands it runs.
constexpr std::size_t STACK_RESERVE = 512 * 1024;

// The lowest usable stack address of this thread, found once; null when unknown. The main
// thread's stack reaches down from the top of its mapping, where the kernel put the program's
// file name, as far as its resource limit; asking the thread library instead would read the
// whole memory map of the process.
const char *stack_limit() {
  static const char *limit = [] {
    struct rlimit rl;
    const auto *execfn = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
    // The shell's commands all run on the process's first thread, whose stack ends just above
    // the program name the kernel copied to its top.
    if (execfn && getrlimit(RLIMIT_STACK, &rl) == 0 &&
        rl.rlim_cur != RLIM_INFINITY) {
      const auto page = static_cast<std::uintptr_t>(getpagesize());
      const std::uintptr_t top =
          (reinterpret_cast<std::uintptr_t>(execfn) + std::strlen(execfn) + 1 + page - 1) &
          ~(page - 1);
      if (rl.rlim_cur < top)
        return reinterpret_cast<const char *>(top - rl.rlim_cur);
    }
    pthread_attr_t attr;
    void *addr = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
      return static_cast<const char *>(nullptr);
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    return static_cast<const char *>(addr);
  }();
  return limit;
}

} // namespace

// Recursion without a FUNCNEST limit would exhaust the stack and crash the shell.
bool stack_nearly_exhausted() {
  const char *here = static_cast<const char *>(__builtin_frame_address(0));
  const char *limit = stack_limit();
  return limit && here > limit && static_cast<std::size_t>(here - limit) < STACK_RESERVE;
}

int builtin_status(int result) {
  return result >= STATUS_BAD_SYNTAX && result <= STATUS_EXPANSION_FAIL ? exit_status_of(result)
                                                                        : 0;
}

int execute_named_builtin(sh_builtin_func_t builtin, const char *row_name, word_list *words,
                          int flags, int subshell) {
  auto is = [&](const char *name) {
    return row_name && row_name[0] == name[0] && std::strcmp(row_name, name) == 0;
  };

  std::optional<unwind_frame> eval_frame;
  bool errexit_suspended = false;
  if (!subshell && (flags & CF_IGNORE_ERREXIT) &&
      (is("eval") || is("command") || is("source") || is("."))) {
    eval_frame.emplace("eval_builtin", UF_DISCARD);
    unwind_protect_mem(&exit_immediately_on_error);
    unwind_protect_mem(&builtin_ignoring_errexit);
    set_aside_trap(TRAP_ERR, 1);
    exit_immediately_on_error = 0;
    builtin_ignoring_errexit = 1;
    errexit_suspended = true;
  }

  std::optional<unwind_frame> builtin_env;
  if (is("source") || is(".") || is("eval") || is("unset") || is("mapfile") || is("readarray")) {
    if (!subshell)
      builtin_env.emplace("builtin_env", UF_RUN);
    if (temporary_env) {
      push_scope(CTX_BUILTIN_ENV, std::move(temporary_env));
      if (!subshell) {
        if (flags & CF_COMMAND_BUILTIN)
          add_unwind_protect([] { pop_scope(0); });
        else
          add_unwind_protect([] { pop_scope(1); });
      }
      temporary_env.reset();
    }
  }

  bool posix_return = posixly_correct && !subshell && is("return") && temporary_env;

  executing_builtin++;
  if (is("command"))
    executing_command_builtin = 1;
  int result = builtin(words ? words->next.get() : nullptr);

  // The NAME=value prefixes of `return` stay in force when it leaves the function.
  if (posix_return && returning && temporary_env)
    merge_temporary_env();
  if (builtin_env)
    builtin_env->run();

  if (errexit_suspended) {
    // Puts the ERR trap back; a `set -e` or `set +e` inside still counts.
    eval_frame->run();
    exit_immediately_on_error = errexit_flag;
    builtin_ignoring_errexit = 0;
  }
  return result;
}

int execute_builtin(sh_builtin_func_t builtin, word_list *words, int flags, int subshell) {
  return run_builtin(builtin, words, flags, subshell);
}

int execute_redirected_builtin_or_function(word_list *words, sh_builtin_func_t builtin,
                                           shell_variable *var, redirect *redirects,
                                           fd_bitmap *fds_to_close, int flags, bool is_command) {
  if (do_redirections(redirects, RDF_ACTIVE | RDF_UNDOABLE) != 0) {
    cleanup_redirects(std::move(redirection_undo_list));
    dispose_exec_redirects();
    return STATUS_REDIR_FAIL;
  }
  std::unique_ptr<redirect> kept = std::move(redirection_undo_list);
  if (builtin && builtin_named("exec")) {
    // exec's redirections are permanent.
    kept = std::move(exec_redirection_undo_list);
  } else {
    dispose_exec_redirects();
  }
  saved_redirects saved(std::move(kept));

  int result;
  try {
    result = builtin ? execute_builtin(builtin, words, flags, 0)
                     : execute_function(var, words, flags, fds_to_close, 0, 0);
  } catch (top_level_unwind &e) {
    if (e.code == TL_DROP_COMMAND)
      cleanup_redirects(saved.take());
    throw;
  }
  return finish_builtin_or_function(result, is_command, saved.take());
}

int execute_builtin_or_function(word_list *words, sh_builtin_func_t builtin, shell_variable *var,
                                redirect *redirects, fd_bitmap *fds_to_close, int flags) {
  return run_builtin_or_function(words, builtin, var, redirects, fds_to_close, flags);
}

void execute_subshell_builtin_or_function(word_list *words, redirect *redirects,
                                          sh_builtin_func_t builtin, shell_variable *var,
                                          int pipe_in, int pipe_out, int async,
                                          fd_bitmap *fds_to_close, int flags) {
  run_in_child([&] {
    // `jobs | cat` lists the parent's jobs.
    bool jobs_keeps_table = builtin && builtin_named("jobs") &&
                            (!(subshell_environment & SUBENV_ASYNC) || pipe_out != -1);
    login_shell = interactive = 0;
    if (async)
      subshell_environment |= SUBENV_ASYNC;
    if (pipe_in != -1 || pipe_out != -1)
      subshell_environment |= SUBENV_PIPE;
    maybe_make_export_env();
    if (jobs_keeps_table)
      kill_current_pipeline();
    else
      without_job_control();
    set_sigchld_handler();
    set_sigint_handler();
    close_fd_bitmap(fds_to_close);
    do_piping(pipe_in, pipe_out);
    if (do_redirections(redirects, RDF_ACTIVE) != 0)
      return 1;
    int result;
    if (builtin) {
      result = execute_builtin(builtin, words, flags, 1);
      if (returning)
        result = return_catch_value;
      std::fflush(stdout);
      if (result > 256)
        result = builtin_status(result);
    } else {
      result = execute_function(var, words, flags, fds_to_close, async, 1);
      std::fflush(stdout);
    }
    return result;
  });
}

int execute_function(shell_variable *var, word_list *words, int flags, fd_bitmap *fds_to_close,
                     int async, int subshell) {
  if ((funcnest_max > 0 && funcnest >= funcnest_max) || stack_nearly_exhausted()) {
    internal_error("%s: maximum function nesting level exceeded (%d)", var->name.c_str(), funcnest);
    funcnest = 0;
    jump_to_top_level(TL_DROP_COMMAND);
  }

  call_stack_vars vars{find_variable(funcname_lookup), find_variable(source_lookup),
                       find_variable(lineno_lookup)};
  array *funcname_a = call_stack_array(vars.funcname);
  array *source_a = call_stack_array(vars.source);
  array *lineno_a = call_stack_array(vars.lineno);

  const command *body = function_cell(var);
  std::unique_ptr<command> tc = copy_for_call(body);
  if (tc && (flags & CF_IGNORE_ERREXIT))
    tc->flags |= CF_IGNORE_ERREXIT;

  // Without NAME=value prefixes the new scope is empty, and FUNCNAME is still the one found.
  const bool prefixes = temporary_env != nullptr;
  std::optional<unwind_frame> frame;
  if (!subshell) {
    std::size_t index = call_records.size();
    call_records.push_back(
        {vars, line_number, return_catch_flag, this_shell_function, loop_level, funcnest});
    push_context(var->name, subshell, std::move(temporary_env));
    // The frame's marker ends the call, after whatever the call pushes meanwhile.
    frame.emplace("function_calling", UF_RUN, [index] { end_call(index); });
  } else {
    push_context(var->name, subshell, std::move(temporary_env));
  }
  temporary_env.reset();

  this_shell_function = var;
  show_funcname(prefixes ? find_variable(funcname_lookup) : vars.funcname, true);
  // The DEBUG, ERR and RETURN traps the body does not inherit are set aside for the call.
  const bool traced = trace_p(var) || function_trace_mode;
  if (!traced)
    set_aside_trap(TRAP_DEBUG, !subshell);
  if (!error_trace_mode)
    set_aside_trap(TRAP_ERR, !subshell);
  if (signal_in_progress(TRAP_DEBUG) || !traced)
    set_aside_trap(TRAP_RETURN, !subshell);

  funcnest++;
  int call_line = executing_line_number();
  if (funcname_a)
    array_rshift(funcname_a, 1, var->name);
  if (source_a) {
    function_def *def = find_function_def(var->name);
    array_rshift(source_a, 1,
                 def && def->defining_file ? std::string_view(*def->defining_file)
                                           : std::string_view());
  }
  if (lineno_a) {
    char buf[16];
    const char *end = std::to_chars(buf, buf + sizeof buf, call_line).ptr;
    array_rshift(lineno_a, 1, std::string_view(buf, static_cast<std::size_t>(end - buf)));
  }

  remember_args(words ? words->next.get() : nullptr, 1);
  if (debugging_mode)
    push_args(words ? words->next.get() : nullptr);

  if (tc)
    line_number = function_line_number = tc->line;
  if (subshell)
    stop_pipeline(async, nullptr);

  return_catch_flag++;
  showing_function_line = 1;
  int result = run_debug_trap();
  showing_function_line = 0;
  // In debugger mode a non-zero DEBUG status skips the body.
  if (!debugging_mode || result == 0)
    result = run_frame_on_drop(frame ? &*frame : nullptr, [&] {
      return execute_command_internal(tc.get(), 0, -1, -1, fds_to_close);
    });
  if (returning) {
    returning = 0;
    result = return_catch_value;
  }
  {
    command *save = currently_executing_command;
    run_return_trap();
    currently_executing_command = save;
  }

  if (debugging_mode)
    pop_args();
  if (frame)
    frame->run();
  keep_copy(body, std::move(tc));

  if (subshell)
    pop_call_stack(vars);

  if (variable_context == 0 || this_shell_function == nullptr) {
    show_funcname(find_variable(funcname_lookup), false);
    unlink_fifo_list();
  }
  return result;
}

int execute_shell_function(shell_variable *var, word_list *words) {
  std::unique_ptr<fd_bitmap> bitmap = new_fd_bitmap(32);
  return execute_function(var, words, 0, bitmap.get(), 0, 0);
}

int execute_intern_function(const word_desc *name, function_def *funcdef) {
  if (!check_identifier(name, posixly_correct)) {
    if (posixly_correct && !interactive_shell) {
      last_command_exit_value = 2;
      jump_to_top_level(TL_ERROR_EXIT);
    }
    return 1;
  }
  if (posixly_correct && find_special_builtin(name->text)) {
    internal_error("`%s': is a special builtin", name->text.c_str());
    last_command_exit_value = 2;
    if (!interactive_shell)
      jump_to_top_level(TL_ERROR_EXIT);
    return 2;
  }
  shell_variable *var = find_function(name->text);
  if (var && (readonly_p(var) || noassign_p(var))) {
    if (readonly_p(var))
      internal_error("%s: readonly function", var->name.c_str());
    return 1;
  }
  bind_function_def(name->text, funcdef);
  bind_function(name->text, funcdef->body.get());
  return 0;
}
