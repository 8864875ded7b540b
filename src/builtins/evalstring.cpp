// The re-entrant string evaluator: parsing text one command at a time and running each command
// as soon as it is parsed, from inside itself at any depth; the parse-only scan; eval.
#include "builtins/evalstring.h"

#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

#include "builtins/common.h"
#include "builtins/evalfile.h"
#include "builtins/getopt.h"
#include "command.h"
#include "error.h"
#include "eval.h"
#include "execute_cmd.h"
#include "flags.h"
#include "input.h"
#include "jobs.h"
#include "lib/sh/zcatfd.h"
#include "parse/parse.h"
#include "parse/shell_input.h"
#include "prompt.h"
#include "quit.h"
#include "redir.h"
#include "shell.h"
#include "subst.h"
#include "trap.h"
#include "unwind_prot.h"
#include "variables.h"
#include "yoskhist.h"

int parse_and_execute_level = 0;

namespace {

void set_history_remembering() { remember_on_history = enable_history_list; }

// What an evaluator level changes of the caller's state.
struct evaluator_state {
  int parse_and_execute_level;
  int indirection_level;
  int line_number;
  int line_number_for_err_trap;
  int loop_level;
  int executing_list;
  int comsub_ignore_return;
  int interactive;
  int remember_on_history;
  int history_expansion_inhibited;
  int prompt_level;
  bool saved_interactive;
  bool outermost;
  bool saved_prompt;
  bool restore_alias;
  // The text of the command that runs the string comes back when the string is done. It is
  // moved aside, still unmade, only when a command of the string is about to run (before that
  // nothing can replace it) and not in a trap, whose commands never replace it.
  bool lastcom_kept = false;
  running_command_text lastcom;

  // Before a command of the string runs.
  void keep_lastcom() {
    if (lastcom_kept || !the_printed_command_except_trap || running_trap != 0 ||
        signal_in_progress(TRAP_DEBUG))
      return;
    lastcom = std::move(the_printed_command_except_trap);
    the_printed_command_except_trap.reset();
    lastcom_kept = true;
  }
  // After it: a command that left no text of its own (a function definition) leaves the
  // caller's in place, as if it had never been moved.
  void command_done() {
    if (lastcom_kept && !the_printed_command_except_trap)
      give_back_lastcom();
  }
  void give_back_lastcom() {
    the_printed_command_except_trap = std::move(lastcom);
    lastcom.reset();
    lastcom_kept = false;
  }

  // Puts everything back, newest first, as separate clean-ups would.
  void restore() {
    if (restore_alias)
      parser_restore_alias();
    pop_stream();
    if (lastcom_kept)
      give_back_lastcom();
    if (saved_prompt) {
      set_current_prompt_level(prompt_level);
      ::history_expansion_inhibited = history_expansion_inhibited;
    }
    if (outermost)
      set_history_remembering();
    else
      ::remember_on_history = remember_on_history;
    if (saved_interactive)
      ::interactive = interactive;
    ::comsub_ignore_return = comsub_ignore_return;
    ::executing_list = executing_list;
    ::loop_level = loop_level;
    ::line_number_for_err_trap = line_number_for_err_trap;
    ::line_number = line_number;
    ::indirection_level = indirection_level;
    ::parse_and_execute_level = parse_and_execute_level;
  }
};

// One level of parse_and_execute or parse_string: the caller's state is kept in the evaluator's
// own frame, behind the clean-up of the frame's marker, so that entering a level allocates
// nothing. The frame runs before the evaluator is left: on the normal road and after each jump
// the evaluator catches, by the evaluator; before a jump that unwinds several levels at once,
// through parse_and_execute_cleanup. Whatever else leaves the evaluator runs it on the way out,
// since the saved state goes with the evaluator's frame.
class evaluator_level {
public:
  evaluator_level(int flags, const char *tag)
      : saved_{::parse_and_execute_level,
               ::indirection_level,
               ::line_number,
               ::line_number_for_err_trap,
               ::loop_level,
               ::executing_list,
               ::comsub_ignore_return,
               ::interactive,
               ::remember_on_history,
               ::history_expansion_inhibited,
               interactive_shell ? get_current_prompt_level() : 0,
               (flags & (PE_NONINTERACTIVE | PE_INTERACTIVE)) != 0,
               ::parse_and_execute_level == 0,
               interactive_shell != 0,
               parser_expanding_alias() != 0,
               false,
               {}},
        frame_(tag, UF_RUN, [state = &saved_] { state->restore(); }) {
    if (flags & (PE_NONINTERACTIVE | PE_INTERACTIVE))
      interactive = (flags & PE_NONINTERACTIVE) ? 0 : 1;
    if (flags & PE_NO_HISTORY)
      yosk_history_disable();
  }
  ~evaluator_level() {
    if (frame_.on_stack())
      frame_.run();
  }
  evaluator_level(const evaluator_level &) = delete;
  evaluator_level &operator=(const evaluator_level &) = delete;

  // Puts the caller's state back.
  void finish() { frame_.run(); }
  // Around each command of the string that runs.
  void command_starts() { saved_.keep_lastcom(); }
  void command_done() { saved_.command_done(); }

private:
  evaluator_state saved_;
  unwind_frame frame_;
};

// The last simple command of a -c string (or of a command substitution) may replace the shell
// instead of forking.
bool may_run_without_fork(const command *c, bool more_follows) {
  return startup_state == 2 && parse_and_execute_level == 1 && running_trap == 0 && !more_follows &&
         c->kind == CK_SIMPLE && !signal_is_trapped(0) && !c->redirects &&
         !c->value.Simple->redirects && !(c->flags & (CF_TIME_PIPELINE | CF_INVERT_STATUS));
}

// $(< file) in a command-substitution child: a command of one input redirection and nothing else.
bool is_cat_file_command(const command *c, bool more_follows) {
  if (startup_state != 2 || !(subshell_environment & SUBENV_COMSUB) || more_follows ||
      c->kind != CK_SIMPLE || c->redirects || (c->flags & CF_TIME_PIPELINE))
    return false;
  const simple_record *s = c->value.Simple;
  const redirect *r = s->redirects.get();
  return !s->words && r && !r->next && r->instruction == RI_INPUT && r->source.dest == 0;
}

} // namespace

int cat_file(redirect *r) {
  if (r->instruction != RI_INPUT)
    return -1;
  if (posixly_correct && !interactive_shell)
    disallow_filename_globbing++;
  std::optional<std::string> fn = redirection_expand(r->target.filename.get());
  if (posixly_correct && !interactive_shell)
    disallow_filename_globbing--;
  if (!fn) {
    redirection_error(r, -1);
    return -1;
  }
  int fd = open(fn->c_str(), O_RDONLY);
  if (fd < 0) {
    file_error(fn->c_str());
    return -1;
  }
  int rval = zcatfd(fd, 1, *fn);
  close(fd);
  return rval;
}

int parse_and_execute(std::string string, std::string_view from_file, int flags) {
  // eval and . can nest themselves without end; the stack must not run out.
  if (stack_nearly_exhausted()) {
    internal_error("%.*s: maximum nesting level exceeded", static_cast<int>(from_file.size()),
                   from_file.data());
    jump_to_top_level(TL_DROP_COMMAND);
  }
  evaluator_level level(flags, "parse_and_execute top");
  parse_and_execute_level++;
  const int my_level = parse_and_execute_level;

  // The signal mask needs no saving for a dropped command: whatever blocks signals below does
  // it through a guard that puts the mask back as the jump passes.
  push_stream(flags & PE_RESET_LINE);
  if (parser_expanding_alias())
    parser_save_alias();
  if ((flags & PE_RESET_LINE) == 0)
    line_number--;
  indirection_level++;

  int result = 0;
  int pending = TL_NONE;
  with_input_from_string(string.data(), from_file);

  while (pending == TL_NONE && yosk_input.location.string && *yosk_input.location.string) {
    std::unique_ptr<command> current;
    bool running = false;
    if (interrupt_state) {
      result = 1;
      break;
    }
    try {
      if (parse_command() != 0) {
        result = 1;
        if (interactive_shell == 0 && posixly_correct &&
            (this_shell_builtin == source_builtin || this_shell_builtin == eval_builtin) &&
            last_command_exit_value == STATUS_BAD_SYNTAX) {
          last_command_exit_value = 2;
          pending = TL_ERROR_EXIT;
        }
        break;
      }
      if ((flags & PE_PARSE_ONLY) || (interactive_shell == 0 && read_but_dont_execute)) {
        result = 0;
        std::unique_ptr<command> discard(global_command);
        global_command = nullptr;
        continue;
      }
      if (global_command == nullptr)
        continue;
      current.reset(global_command);
      global_command = nullptr;

      if ((flags & PE_FUNCDEF_ONLY) && current->kind != CK_FUNCTION_DEF) {
        internal_warning("%.*s: ignoring function definition attempt",
                         static_cast<int>(from_file.size()), from_file.data());
        last_command_exit_value = 2;
        result = 2;
        break;
      }

      unwind_frame dispose_frame("pe_dispose", UF_DISCARD);
      running = true;
      if ((subshell_environment & SUBENV_COMSUB) && comsub_ignore_return)
        current->flags |= CF_IGNORE_ERREXIT;
      bool more_follows = yosk_input.location.string && *yosk_input.location.string;
      if (may_run_without_fork(current.get(), more_follows)) {
        current->flags |= CF_NO_FORK;
        current->value.Simple->flags |= CF_NO_FORK;
      }
      level.command_starts();
      if (is_cat_file_command(current.get(), more_follows))
        result = cat_file(current->value.Simple->redirects.get()) < 0 ? 1 : 0;
      else
        result = execute_command(current.get());
      level.command_done();
      running = false;
      current.reset();
      dispose_frame.discard();
      if (flags & PE_ONE_COMMAND)
        break;
      if (returning)
        break;
    } catch (const top_level_unwind &jump) {
      // A clean-up outside (an interrupt, an error path) has already unwound this level: the
      // jump is for a catcher further out.
      if (parse_and_execute_level < my_level)
        throw;
      if (running)
        level.command_done();
      switch (jump.code) {
      case TL_ERROR_EXIT:
        if (exit_immediately_on_error && variable_context) {
          if (running)
            discard_unwind_frame("pe_dispose");
          variable_context = 0;
        } else if (running) {
          run_unwind_frame("pe_dispose");
        }
        pending = jump.code;
        break;
      case TL_END_INPUT:
      case TL_EXIT_SHELL:
        if (running)
          run_unwind_frame("pe_dispose");
        pending = jump.code;
        break;
      case TL_DROP_COMMAND:
        if (running)
          run_unwind_frame("pe_dispose");
        last_command_exit_value = 1;
        result = 1;
        if (subshell_environment)
          pending = jump.code;
        break;
      default:
        command_error("parse_and_execute", CE_BAD_JUMP, jump.code, 0);
      }
    }
  }

  level.finish();

  if (interrupt_state && parse_and_execute_level == 0) {
    interactive = interactive_shell;
    throw_to_top_level();
  }
  if (pending != TL_NONE)
    jump_to_top_level(pending);
  return result;
}

int parse_string(char *string, const char *from_file, int flags, char **endp) {
  evaluator_level level(flags, "parse_string top");
  push_stream(0);
  if (parser_expanding_alias())
    parser_save_alias();

  command *saved_global = global_command;
  with_input_from_string(string, from_file ? from_file : "");

  int pending = TL_NONE;
  while (yosk_input.location.string && *yosk_input.location.string) {
    try {
      if (parse_command() != 0) {
        if (flags & PE_NO_LONGJMP)
          reset_parser();
        else
          pending = TL_DROP_COMMAND;
        break;
      }
    } catch (const top_level_unwind &jump) {
      if (jump.code < TL_END_INPUT || jump.code > TL_ERROR_EXIT)
        command_error("parse_string", CE_BAD_JUMP, jump.code, 0);
      pending = jump.code;
      break;
    }
    std::unique_ptr<command> discard(global_command);
    global_command = nullptr;
    if (current_token == TOK_EOF || current_token == shell_eof_token)
      break;
  }

  global_command = saved_global;
  char *stop = yosk_input.location.string ? yosk_input.location.string : string;
  int consumed = static_cast<int>(stop - string);
  if (endp)
    *endp = stop;

  level.finish();
  if (pending != TL_NONE)
    jump_to_top_level(pending);
  return consumed;
}

int evalstring(std::string string, std::string_view from_file, int flags) {
  int result = parse_and_execute(std::move(string), from_file, flags);
  // A `return` stays raised for the function or file around the string, with the status the
  // string's commands ended with.
  if (returning && return_catch_flag)
    result = return_catch_value;
  return result;
}

void parse_and_execute_cleanup() {
  if (running_trap > 0) {
    run_trap_cleanup(running_trap - 1);
    unfreeze_jobs_list();
  }
  if (have_unwind_protects())
    run_unwind_frame("parse_and_execute top");
  else
    parse_and_execute_level = 0;
}

int import_function_definition(std::string_view name, const std::string &text) {
  // Only a definition runs, and only the first command of the text.
  parse_and_execute(text, name,
                    PE_NONINTERACTIVE | PE_NO_HISTORY | PE_FUNCDEF_ONLY | PE_ONE_COMMAND);
  return find_function(name) != nullptr;
}

int eval_builtin(word_list *list) {
  if (no_options(list))
    return STATUS_USAGE;
  std::optional<std::string> text = string_list(loptend);
  if (!text)
    return 0;
  return evalstring(std::move(*text), "eval", PE_NO_HISTORY);
}
