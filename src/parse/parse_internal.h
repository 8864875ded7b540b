// What the grammar's actions use: the tree builders over the raw pointers that the parser stack
// owns, and the release of values that error recovery drops.
#pragma once

#include "builtins/evalstring.h"
#include "command.h"
#include "parse/parse.h"
#include "shell.h"
#include "sig.h"

// The parser stack holds raw pointers; these take them over.
template <class T> std::unique_ptr<T> take(T *p) { return std::unique_ptr<T>(p); }

void dispose_word(word_desc *w);
void dispose_words(word_list *l);
void dispose_command(command *c);
void dispose_pattern_clauses(pattern_list *p);
// Releases a redirection chain and forgets any of its here-documents that wait for a body.
void parser_drop_redirects(redirect *r);

command *parser_connect(command *first, command *second, int connector);
command *parser_async(command *list, command *second);
command *parser_empty_command(int flags);
void parser_pipe_stderr(command *left);
command *parser_add_redirects(command *cmd, redirect *list);
// A simple command being built takes one more word or redirection; null starts a new one.
command *parser_simple_word(word_desc *word, command *cmd);
command *parser_simple_redirect(redirect *r, command *cmd);
// A pipeline's ! toggles its inverted status; time adds its flags. A null pipeline stays null.
command *parser_invert(command *pipeline);
command *parser_add_flags(command *pipeline, int flags);
command *clean_simple_command(command *cmd);
redirect *parser_append_redirect(redirect *list, redirect *r);
redirect *parser_redirect(int source, int instruction, word_desc *target);
redirect *parser_redirect(word_desc *source, int instruction, word_desc *target);
redirect *parser_redirect(int source, int instruction, int target);
redirect *parser_redirect(word_desc *source, int instruction, int target);
redirect *parser_heredoc(redirect *r);
command *parser_while(int kind, command *test, command *body);
word_list *parser_dollar_at();
word_list *parser_reverse_words(word_list *words);
word_list *parser_word_list(word_desc *word, word_list *next);
command *parser_for(int kind, word_desc *name, word_list *words, command *body);
command *parser_arith_for(word_list *exprs, command *body);
command *parser_case(word_desc *subject, pattern_list *clauses);
pattern_list *parser_clause(word_list *patterns, command *body);
pattern_list *parser_link_clause(pattern_list *clause, pattern_list *earlier);
pattern_list *parser_clause_flags(pattern_list *clause, int flags);
command *parser_function_def(word_desc *name, command *body);
command *parser_subshell(command *body);
command *parser_coproc(word_desc *name, command *body);
command *parser_if(command *test, command *then_part, command *else_part);
command *parser_group(command *body);
command *parser_arith(word_list *expression);
// A jump to the top level that arrived while the grammar was reading; the driver is stopped
// first, so that its stack is released, and the jump is then passed on.
extern std::optional<int> parser_pending_jump;
// Reads the pending here-document bodies; false when a jump stopped the reading.
bool parser_gather_here_documents();
// A complete top-level list becomes the unit's tree.
void parser_unit_done(command *list);
// Gathers pending here-documents after a top-level list: 1 when the list ends a command
// substitution's text (it has then become global_command), -1 when a jump stopped the reading
// (the list has been released), else 0.
int parser_top_list_done(command *list);

int yylex();
