// Constructors of words, word lists, command nodes and redirections, used by the parser and by
// the units that build commands of their own.
#pragma once

#include <memory>
#include <string_view>

#include "command.h"

// Sets up the two record caches; start-up calls it once, before the first word is made.
void cmd_init();

std::unique_ptr<word_desc> alloc_word_desc();
std::unique_ptr<word_desc> make_bare_word(std::string_view string);
// ORs WF_QUOTED and WF_HAS_DOLLAR into word->flags from what string holds; returns word.
word_desc *make_word_flags(word_desc *word, std::string_view string);
std::unique_ptr<word_desc> make_word(std::string_view string);
std::unique_ptr<word_desc> make_word_from_token(int token);
// Prepends word to next; the new cell is the new head.
std::unique_ptr<word_list> make_word_list(std::unique_ptr<word_desc> word,
                                          std::unique_ptr<word_list> next);

// One element of a simple command being built: a word or a redirection list (or neither).
struct element {
  std::unique_ptr<word_desc> word;
  std::unique_ptr<::redirect> redirect;
};

// Wraps a kind record in a node, clearing the record's flags. kind selects for/select and
// while/until where two kinds share a record.
std::unique_ptr<command> make_command(int kind, std::unique_ptr<for_record> record);
std::unique_ptr<command> make_command(int kind, std::unique_ptr<case_record> record);
std::unique_ptr<command> make_command(int kind, std::unique_ptr<while_record> record);
std::unique_ptr<command> make_command(int kind, std::unique_ptr<if_record> record);
std::unique_ptr<command> make_command(int kind, std::unique_ptr<simple_record> record);
std::unique_ptr<command> make_command(int kind, std::unique_ptr<connection> record);
std::unique_ptr<command> make_command(int kind, std::unique_ptr<function_def> record);
std::unique_ptr<command> make_command(int kind, std::unique_ptr<group_record> record);
std::unique_ptr<command> make_command(int kind, std::unique_ptr<arith_record> record);
std::unique_ptr<command> make_command(int kind, std::unique_ptr<cond_node> record);
std::unique_ptr<command> make_command(int kind, std::unique_ptr<arith_for_record> record);
std::unique_ptr<command> make_command(int kind, std::unique_ptr<subshell_record> record);
std::unique_ptr<command> make_command(int kind, std::unique_ptr<coproc_record> record);

std::unique_ptr<command> command_connect(std::unique_ptr<command> first,
                                         std::unique_ptr<command> second, int connector);
std::unique_ptr<command> make_for_command(std::unique_ptr<word_desc> name,
                                          std::unique_ptr<word_list> words,
                                          std::unique_ptr<command> action, int line);
std::unique_ptr<command> make_select_command(std::unique_ptr<word_desc> name,
                                             std::unique_ptr<word_list> words,
                                             std::unique_ptr<command> action, int line);
// Splits the (( )) text of the first word of exprs into its three expressions; null (after a
// parser error, with $? 2) when there are not exactly three.
std::unique_ptr<command> make_arith_for_command(std::unique_ptr<word_list> exprs,
                                                std::unique_ptr<command> action, int line);
// Null for empty text.
std::unique_ptr<word_list> make_arith_for_expr(std::string_view text);
std::unique_ptr<command> make_group_command(std::unique_ptr<command> body);
// clauses arrive last clause first.
std::unique_ptr<command> make_case_command(std::unique_ptr<word_desc> subject,
                                           std::unique_ptr<pattern_list> clauses, int line);
// patterns arrive last pattern first.
std::unique_ptr<pattern_list> make_pattern_list(std::unique_ptr<word_list> patterns,
                                                std::unique_ptr<command> action);
std::unique_ptr<command> make_if_command(std::unique_ptr<command> test,
                                         std::unique_ptr<command> then_part,
                                         std::unique_ptr<command> else_part);
std::unique_ptr<command> make_while_command(std::unique_ptr<command> test,
                                            std::unique_ptr<command> action);
std::unique_ptr<command> make_until_command(std::unique_ptr<command> test,
                                            std::unique_ptr<command> action);
std::unique_ptr<command> make_arith_command(std::unique_ptr<word_list> expression);
std::unique_ptr<cond_node> make_cond_node(int kind, std::unique_ptr<word_desc> op,
                                          std::unique_ptr<cond_node> left,
                                          std::unique_ptr<cond_node> right);
std::unique_ptr<command> make_cond_command(std::unique_ptr<cond_node> root);
std::unique_ptr<command> make_bare_simple_command();
// Adds one element to a simple command under construction (a new one when cmd is null); the
// words and redirections stay reversed until clean_simple_command.
std::unique_ptr<command> make_simple_command(element elem, std::unique_ptr<command> cmd);
// The word part of make_simple_command: the simple command takes over word, in front of its
// words (the list is built backwards and put in order by clean_simple_command).
void add_simple_command_word(simple_record *s, std::unique_ptr<word_desc> word);
std::unique_ptr<command> clean_simple_command(std::unique_ptr<command> cmd);
// Binds the definition at once, so the function table knows its line and file.
std::unique_ptr<command> make_function_def(std::unique_ptr<word_desc> name,
                                           std::unique_ptr<command> body, int line, int body_line);
std::unique_ptr<command> make_subshell_command(std::unique_ptr<command> body);
std::unique_ptr<command> make_coproc_command(std::string_view name, std::unique_ptr<command> body);
// For a & after a list whose top node is a connection: only the last command of a ;-chain
// becomes asynchronous.
std::unique_ptr<command> connect_async_list(std::unique_ptr<command> list,
                                            std::unique_ptr<command> second, int connector);

std::unique_ptr<redirect> make_redirection(redirect_operand source, int instruction,
                                           redirect_operand target, int redir_flags);
// Reads the body of a here-document from the input; line is named in the end-of-file warning.
void make_here_document(redirect *temp, int line);
