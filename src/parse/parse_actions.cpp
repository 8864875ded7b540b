// The tree builders of the grammar's actions: they take over the raw pointers of the parser
// stack, call the constructors, and hand raw pointers back to the stack.
#include <algorithm>

#include "dispose_cmd.h"
#include "input.h"
#include "list.h"
#include "make_cmd.h"
#include "parse.tab.hpp"
#include "parse/parse_internal.h"
#include "parse/shell_input.h"
#include "sig.h"

// Builds command trees for the grammar's actions. Raw pointers taken from the parser stack are
// wrapped in unique_ptr, given to a constructor, and the finished node is released back as a raw
// pointer, so each value has one owner at a time. Here-document redirections are also listed in
// redir_stack without being owned there, and need_here_doc is reset to the list's size whenever
// one is added or dropped. A jump thrown while their bodies are read is parked in
// parser_pending_jump, and the list functions report it by their return value.
void dispose_word(word_desc *w) { ::dispose_word(take(w)); }

void dispose_words(word_list *l) { ::dispose_words(take(l)); }

void dispose_command(command *c) { ::dispose_command(take(c)); }

void dispose_pattern_clauses(pattern_list *p) { take(p); }

namespace {

// need_here_doc counts the live entries of redir_stack; anything beyond belongs to a parse that
// has ended.
void trim_redir_stack() {
  if (redir_stack.size() > static_cast<std::size_t>(need_here_doc))
    redir_stack.resize(need_here_doc);
}

} // namespace

void parser_drop_redirects(redirect *r) {
  trim_redir_stack();
  // The entries in redir_stack are bare pointers into this chain, so they have to go before the
  // chain is freed; otherwise the body reader would meet dangling pointers.
  for (redirect *t = r; t; t = t->next.get())
    std::erase(redir_stack, t);
  need_here_doc = static_cast<int>(redir_stack.size());
  dispose_redirects(take(r));
}

command *parser_connect(command *first, command *second, int connector) {
  // A rejected arithmetic for leaves a null command, which is dropped from the list.
  if (!first)
    return second;
  if (!second)
    return first;
  return command_connect(take(first), take(second), connector).release();
}

command *parser_async(command *list, command *second) {
  if (!list)
    return second;
  // In shell grammar '&' covers only the last and-or list: in `a; b & c` just b runs in the
  // background. A connection therefore can't simply be wrapped whole and goes to
  // connect_async_list.
  if (list->kind == CK_CONNECTION)
    return connect_async_list(take(list), take(second), '&').release();
  return command_connect(take(list), take(second), '&').release();
}

command *parser_empty_command(int flags) {
  auto c = make_simple_command(element{}, nullptr);
  c->flags |= flags;
  return c.release();
}

void parser_pipe_stderr(command *left) {
  if (!left)
    return;
  auto r = make_redirection(redirect_operand(2), RI_DUP_OUTPUT, redirect_operand(1), 0);
  // A simple command's redirections are kept in its Simple node, those of other kinds in the
  // command itself.
  std::unique_ptr<redirect> &head =
      left->kind == CK_SIMPLE ? left->value.Simple->redirects : left->redirects;
  // `|&` stands for `2>&1 |`, and redirections take effect from left to right, so this one goes
  // last. In `cmd >f |& next` descriptor 1 is already f when 2 is copied from it, and errors go to
  // f too.
  std::unique_ptr<redirect> *tail = &head;
  while (*tail)
    tail = &(*tail)->next;
  *tail = std::move(r);
}

command *parser_add_redirects(command *cmd, redirect *list) {
  // With no command to own them, the redirections are freed here, and their here-documents must
  // not stay queued.
  if (!cmd) {
    parser_drop_redirects(list);
    return nullptr;
  }
  // Tail points at the link to fill rather than at a node, so an empty chain needs no case of its
  // own.
  std::unique_ptr<redirect> *tail = &cmd->redirects;
  while (*tail)
    tail = &(*tail)->next;
  *tail = take(list);
  return cmd;
}

command *parser_simple_word(word_desc *word, command *cmd) {
  if (!cmd)
    cmd = make_bare_simple_command().release();
  // The kind isn't checked: cmd must be a simple command, or value.Simple is the wrong member to
  // use.
  add_simple_command_word(cmd->value.Simple, take(word));
  return cmd;
}

command *parser_simple_redirect(redirect *r, command *cmd) {
  return make_simple_command(element{nullptr, take(r)}, take(cmd)).release();
}

command *parser_invert(command *pipeline) {
  // Exclusive or makes pairs cancel: in `! ! cmd` the first sets the bit and the second clears it.
  if (pipeline)
    pipeline->flags ^= CF_INVERT_STATUS;
  return pipeline;
}

command *parser_add_flags(command *pipeline, int flags) {
  if (pipeline)
    pipeline->flags |= flags;
  return pipeline;
}

// Wrapping the argument in a unique_ptr selects the other overload, so this does not call itself.
command *clean_simple_command(command *cmd) { return clean_simple_command(take(cmd)).release(); }

redirect *parser_append_redirect(redirect *list, redirect *r) {
  // The list must not be null, as its next link is read at once.
  redirect *t = list;
  while (t->next)
    t = t->next.get();
  t->next = take(r);
  return list;
}

redirect *parser_redirect(int source, int instruction, word_desc *target) {
  return make_redirection(redirect_operand(source), instruction, redirect_operand(take(target)), 0)
      .release();
}

// RF_VARNAME marks a source that is a word naming a variable, as in `{fd}>file`, instead of a
// descriptor number.
redirect *parser_redirect(word_desc *source, int instruction, word_desc *target) {
  return make_redirection(redirect_operand(take(source)), instruction,
                          redirect_operand(take(target)), RF_VARNAME)
      .release();
}

redirect *parser_redirect(int source, int instruction, int target) {
  return make_redirection(redirect_operand(source), instruction, redirect_operand(target), 0)
      .release();
}

redirect *parser_redirect(word_desc *source, int instruction, int target) {
  return make_redirection(redirect_operand(take(source)), instruction, redirect_operand(target),
                          RF_VARNAME)
      .release();
}

redirect *parser_heredoc(redirect *r) {
  // Leftover entries must be cut before the push, or they would be counted as waiting again. With
  // need_here_doc 1 and three entries, two are dropped and the push brings both counts to 2.
  trim_redir_stack();
  redir_stack.push_back(r);
  need_here_doc = static_cast<int>(redir_stack.size());
  return r;
}

command *parser_while(int kind, command *test, command *body) {
  if (kind == CK_WHILE)
    return make_while_command(take(test), take(body)).release();
  return make_until_command(take(test), take(body)).release();
}

word_list *parser_dollar_at() { return make_word_list(make_word("\"$@\""), nullptr).release(); }

word_list *parser_reverse_words(word_list *words) {
  // An empty list or a single word is already in order and is returned untouched.
  if (words && words->next)
    return list_reverse(take(words)).release();
  return words;
}

// The new word goes in front of next, so a list grown this way is back to front until
// parser_reverse_words turns it round.
word_list *parser_word_list(word_desc *word, word_list *next) {
  return make_word_list(take(word), take(next)).release();
}

namespace {

// The line of the innermost for, select or case, whose start line the lexer recorded.
int pop_word_line() {
  // A negative word_top means that no start line is recorded, and the current line serves instead.
  int line = word_top >= 0 ? word_lineno[word_top] : line_number;
  if (word_top > 0)
    word_top--;
  return line;
}

} // namespace

command *parser_for(int kind, word_desc *name, word_list *words, command *body) {
  int line = pop_word_line();
  if (kind == CK_FOR)
    return make_for_command(take(name), take(words), take(body), line).release();
  return make_select_command(take(name), take(words), take(body), line).release();
}

command *parser_arith_for(word_list *exprs, command *body) {
  return make_arith_for_command(take(exprs), take(body), arith_for_lineno).release();
}

command *parser_case(word_desc *subject, pattern_list *clauses) {
  int line = pop_word_line();
  return make_case_command(take(subject), take(clauses), line).release();
}

pattern_list *parser_clause(word_list *patterns, command *body) {
  return make_pattern_list(take(patterns), take(body)).release();
}

pattern_list *parser_link_clause(pattern_list *clause, pattern_list *earlier) {
  // The newer clause becomes the head, so the chain runs from the last clause to the first.
  // Whatever clause->next held is freed by the assignment, so clause should be a single one.
  clause->next = take(earlier);
  return clause;
}

pattern_list *parser_clause_flags(pattern_list *clause, int flags) {
  clause->flags |= flags;
  return clause;
}

command *parser_function_def(word_desc *name, command *body) {
  // The body can be null after a rejected command; the name is then freed here, since no
  // definition will own it.
  if (!body) {
    dispose_word(name);
    return nullptr;
  }
  return make_function_def(take(name), take(body), function_dstart, function_bstart).release();
}

command *parser_subshell(command *body) {
  auto c = make_subshell_command(take(body));
  c->flags |= CF_WANT_SUBSHELL;
  return c.release();
}

command *parser_coproc(word_desc *name, command *body) {
  if (!body) {
    if (name)
      dispose_word(name);
    return nullptr;
  }
  // The word stays owned by n until the function returns, because the constructor reads its text
  // through a string_view. Without a name the coprocess is called COPROC.
  std::unique_ptr<word_desc> n = take(name);
  auto c =
      make_coproc_command(n ? std::string_view(n->text) : std::string_view("COPROC"), take(body));
  c->flags |= CF_WANT_SUBSHELL | CF_COPROC_SUBSHELL;
  return c.release();
}

command *parser_if(command *test, command *then_part, command *else_part) {
  return make_if_command(take(test), take(then_part), take(else_part)).release();
}

command *parser_group(command *body) { return make_group_command(take(body)).release(); }

command *parser_arith(word_list *expression) {
  return make_arith_command(take(expression)).release();
}

std::optional<int> parser_pending_jump;

bool parser_gather_here_documents() {
  // Once a jump is pending, later calls fail at once and read no more input, until the value is
  // cleared.
  if (parser_pending_jump)
    return false;
  if (need_here_doc <= 0)
    return true;
  try {
    gather_here_documents();
  } catch (const top_level_unwind &jump) {
    parser_pending_jump = jump.code;
    return false;
  }
  return true;
}

void parser_unit_done(command *list) {
  global_command = list;
  eof_encountered = 0;
  if (parser_state & PS_COMMAND_SUBST)
    parser_state |= PS_EOF_TOKEN;
}

int parser_top_list_done(command *list) {
  if (!parser_gather_here_documents()) {
    dispose_command(list);
    return -1;
  }
  // For `$(a; b)` the end token is ')'. Meeting it as the current token means the list is the
  // whole substitution, and global_command takes it over. On the 0 return below, the list still
  // belongs to the caller.
  if ((parser_state & PS_COMMAND_SUBST) && current_token == shell_eof_token) {
    global_command = list;
    eof_encountered = 0;
    rewind_input_string();
    return 1;
  }
  return 0;
}
