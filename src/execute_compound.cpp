// Compound commands: for over words, the arithmetic for, case with its three clause endings,
// while, until and if. The loops keep the loop depth for break and continue and pass down the
// mark that a failure is ignored.
#include <string>

#include "builtins/common.h"
#include "error.h"
#include "execute_cmd.h"
#include "execute_internal.h"
#include "expr.h"
#include "flags.h"
#include "general.h"
#include "jobs.h"
#include "lib/glob/strmatch.h"
#include "parse/shell_input.h"
#include "pathexp.h"
#include "print_cmd.h"
#include "quit.h"
#include "shell.h"
#include "subst.h"
#include "trap.h"
#include "unwind_prot.h"
#include "variables.h"

namespace {

// Puts line_number back when the command is done.
class [[nodiscard]] line_saved {
public:
  line_saved() : saved_(line_number) {}
  ~line_saved() { line_number = saved_; }
  line_saved(const line_saved &) = delete;
  line_saved &operator=(const line_saved &) = delete;

private:
  int saved_;
};

// Assigns one loop word to the loop variable; false when the variable refuses it.
bool assign_loop_variable(const std::string &name, const std::string &value) {
  shell_variable *v;
  if (shell_variable *ref = find_variable_last_nameref(name); ref && nameref_p(ref))
    v = bind_variable_value(ref, value, 0);
  else
    v = bind_variable(name, value, 0);
  return v && !readonly_p(v) && !noassign_p(v);
}

// A readonly loop variable ends a non-interactive POSIX-mode shell's input.
int refused_loop_variable() {
  if (posixly_correct && !interactive_shell) {
    last_command_exit_value = 1;
    jump_to_top_level(TL_END_INPUT);
  }
  return 1;
}

// A pattern word with nothing that expansion or matching would act on: it matches only a subject
// with the same bytes.
bool literal_pattern(std::string_view text) {
  for (char ch : text)
    switch (ch) {
    case '$':
    case '`':
    case '\\':
    case '\'':
    case '"':
    case '~':
    case '*':
    case '?':
    case '[':
    case '(':
    case quote_escape_char:
    case quoted_null_char:
      return false;
    default:
      break;
    }
  return !text.empty();
}

// Whether the pattern word of a case item matches the subject.
bool case_pattern_matches(word_desc *pattern_word, const std::string &subject, int match_flags) {
  if (!match_ignore_case && literal_pattern(pattern_word->text))
    return pattern_word->text == subject;
  std::unique_ptr<word_list> es = expand_word_leave_quoted(pattern_word, 0);
  std::string pattern;
  if (es && es->word && !es->word->text.empty())
    pattern = quote_string_for_globbing(es->word->text, QG_NULL_TO_EMPTY);
  return strmatch(pattern.c_str(), subject.c_str(), match_flags) == 0;
}

} // namespace

// After each pass of a loop body: true when the loop must end (break, an outer continue, or a
// pending return).
bool loop_must_end() {
  if (!interactive_shell)
    reap_dead_jobs();
  quit_check();
  if (returning)
    return true;
  if (breaking) {
    breaking--;
    return true;
  }
  if (continuing) {
    continuing--;
    if (continuing)
      return true;
  }
  return false;
}

int execute_for_command(for_record *f) {
  if (!check_identifier(f->name.get(), 1)) {
    if (posixly_correct && !interactive_shell) {
      last_command_exit_value = 2;
      jump_to_top_level(TL_ERROR_EXIT);
    }
    return 1;
  }

  loop_depth depth;
  line_saved saved;
  line_number = f->line;
  std::unique_ptr<word_list> list = expand_words_no_vars(f->words.get());
  if (ignores_errexit(f->flags) && f->action)
    f->action->flags |= CF_IGNORE_ERREXIT;

  int retval = 0;
  // Each word is freed once the variable holds it, while its memory is still at hand: the
  // words of a long list are then not all visited once more at the end.
  while (list) {
    std::unique_ptr<word_list> l = std::move(list);
    list = std::move(l->next);
    quit_check();
    line_number = f->line;
    if (echo_command_at_execute)
      xtrace_print_for_command_head(f);
    remember_command_text(f, print_for_command_head, false);
    // In debugger mode a non-zero DEBUG status skips this word.
    if (int debug_status = run_debug_trap(); debugging_mode && debug_status != 0) {
      retval = debug_status;
      continue;
    }
    this_command_name = nullptr;
    if (!assign_loop_variable(f->name->text, l->word->text))
      return refused_loop_variable();
    l.reset();
    retval = execute_command(f->action.get());
    if (loop_must_end())
      break;
  }
  return retval;
}

std::intmax_t eval_arith_for_expr(const word_list *l, int *okp) {
  // Without $, ` or \ the expression stays as it is, and the loop's own words are its text.
  std::unique_ptr<word_list> new_list;
  const word_list *words = l;
  if (!literal_arith_words(l)) {
    new_list = expand_words_no_vars(l);
    words = new_list.get();
  }
  if (!words) {
    *okp = 1;
    return 0;
  }
  if (echo_command_at_execute)
    xtrace_print_arith_cmd(words);
  this_command_name = "((";
  if (new_list || lastpipe_opt) {
    the_printed_command.clear();
    print_arith_command(words);
    if (!signal_in_progress(TRAP_DEBUG))
      the_printed_command_except_trap = the_printed_command;
  } else if (!signal_in_progress(TRAP_DEBUG)) {
    the_printed_command_except_trap.remember_arith(words);
  }
  // In debugger mode a non-zero DEBUG status skips the expression.
  if (int debug_status = run_debug_trap(); debugging_mode && debug_status != 0) {
    *okp = 1;
    return 0;
  }
  return evalexp(words->word->text, okp);
}

int execute_arith_for_command(arith_for_record *f) {
  loop_depth depth;
  line_saved saved;
  if (ignores_errexit(f->flags) && f->action)
    f->action->flags |= CF_IGNORE_ERREXIT;
  this_command_name = "((";
  int body_status = 0;
  int save_lineno = line_number;

  line_number = f->line;
  int ok;
  eval_arith_for_expr(f->init.get(), &ok);
  line_number = save_lineno;
  if (!ok)
    return 1;

  while (true) {
    line_number = f->line;
    std::intmax_t expresult = eval_arith_for_expr(f->test.get(), &ok);
    line_number = save_lineno;
    if (!ok) {
      body_status = 1;
      break;
    }
    if (!interactive_shell)
      reap_dead_jobs();
    if (expresult == 0)
      break;
    quit_check();
    body_status = execute_command(f->action.get());
    if (loop_must_end())
      break;
    line_number = f->line;
    eval_arith_for_expr(f->step.get(), &ok);
    line_number = save_lineno;
    if (!ok) {
      body_status = 1;
      break;
    }
  }
  return body_status;
}

int execute_case_command(case_record *c) {
  line_saved saved;
  line_number = c->line;
  if (echo_command_at_execute)
    xtrace_print_case_command_head(c);
  remember_command_text(c, print_case_command_head, false);
  // In debugger mode a non-zero DEBUG status skips the command.
  if (int debug_status = run_debug_trap(); debugging_mode && debug_status != 0)
    return 0;

  std::string word;
  {
    std::unique_ptr<word_list> wlist = expand_word_unsplit(c->subject.get(), 0);
    if (wlist && !wlist->next)
      word = std::move(wlist->word->text);
    else if (wlist)
      word = string_list(wlist.get()).value_or(std::string());
  }

  int match_flags = (match_ignore_case ? PAT_CASEFOLD : 0) | (extended_glob ? PAT_EXTENDED : 0);
  int retval = 0;
  bool ignore = ignores_errexit(c->flags);
  for (pattern_list *clauses = c->clauses.get(); clauses;) {
    quit_check();
    bool matched = false;
    for (word_list *list = clauses->patterns.get(); list; list = list->next.get()) {
      if (case_pattern_matches(list->word.get(), word, match_flags)) {
        matched = true;
        break;
      }
      quit_check();
    }
    if (!matched) {
      clauses = clauses->next.get();
      continue;
    }
    pattern_list *run = clauses;
    do {
      if (ignore && run->action)
        run->action->flags |= CF_IGNORE_ERREXIT;
      retval = execute_command(run->action.get());
    } while ((run->flags & PF_FALLTHROUGH) && (run = run->next.get()) != nullptr);
    if (!run || !(run->flags & PF_TEST_NEXT))
      break;
    clauses = run->next.get();
  }
  return retval;
}

int execute_while_command(while_record *w) { return execute_while_or_until(w, 0); }

int execute_until_command(while_record *w) { return execute_while_or_until(w, 1); }

int execute_while_or_until(while_record *w, int type) {
  loop_depth depth;
  int body_status = 0;
  if (w->test)
    w->test->flags |= CF_IGNORE_ERREXIT;
  if (ignores_errexit(w->flags) && w->action)
    w->action->flags |= CF_IGNORE_ERREXIT;

  while (true) {
    int return_value = execute_command(w->test.get());
    if (!interactive_shell)
      reap_dead_jobs();
    if (returning)
      break;
    if ((type == 0 && return_value != 0) || (type == 1 && return_value == 0)) {
      if (breaking)
        breaking--;
      break;
    }
    quit_check();
    body_status = execute_command(w->action.get());
    quit_check();
    if (returning)
      break;
    if (breaking) {
      breaking--;
      break;
    }
    if (continuing) {
      continuing--;
      if (continuing)
        break;
    }
  }
  return body_status;
}

int execute_if_command(if_record *i) {
  int save_line_number = line_number;
  if (i->test)
    i->test->flags |= CF_IGNORE_ERREXIT;
  int return_value = execute_command(i->test.get());
  line_number = save_line_number;
  quit_check();
  command *branch = return_value == 0 ? i->then_part.get() : i->else_part.get();
  if (branch && ignores_errexit(i->flags))
    branch->flags |= CF_IGNORE_ERREXIT;
  return execute_command(branch);
}
