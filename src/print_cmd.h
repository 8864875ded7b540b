// The printer: turns command trees back into shell text that reads back as the same tree, for
// listings, job and trap texts, and functions exported through the environment.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "command.h"

// Function-string flags.
inline constexpr int FNS_MULTILINE = 0x1;
inline constexpr int FNS_EXTERNAL = 0x2;

// The one buffer all command text is built in. Entry points empty it first; the pieces that
// append (print_*_head, print_simple_command, print_arith_command, print_cond_command,
// command_print_word_list, cprintf) expect the caller to empty it when it starts a new text.
// A result stays valid until the next use of the printer: copy it to keep it.
extern std::string the_printed_command;

extern int indentation;
extern int indentation_amount;

const std::string &make_command_string(const command *c);
// Writes the text of c to standard output.
void print_command(const command *c);
const std::string &named_function_string(std::string_view name, const command *body, int flags);

void print_word_list(const word_list *list, std::string_view separator);
void command_print_word_list(const word_list *list, std::string_view separator);

void print_for_command_head(const for_record *f);
void print_select_command_head(const for_record *f);
void print_case_command_head(const case_record *c);
// The words and redirections of a simple command.
void print_simple_command(const simple_record *s);
// The text print_simple_command writes for a command without redirections, made apart from
// the shared buffer.
std::string simple_words_text(const word_list *words);
// The heads print_for_command_head and print_case_command_head write, made apart.
std::string for_command_head_text(const for_record *f);
std::string case_command_head_text(const case_record *c);
// "((" expression "))".
void print_arith_command(const word_list *expression);
// "[[ " expression " ]]".
void print_cond_command(const cond_node *root);
// The texts print_arith_command and print_cond_command write, made apart.
std::string arith_command_text(const word_list *expression);
std::string cond_command_text(const cond_node *root);

// Appends to the buffer; knows %s (a C string), %d (an int), %c and %%.
void cprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Puts the printer's nesting state back after a jump out of it.
void reset_locals();

// Execution trace: `set -x` output and its destination.
// Trace output starts on standard error.
void xtrace_init();
// Trace output goes to descriptor fd through the stream fp; a previous stream is not closed.
void xtrace_set(int fd, std::FILE *fp);
// Trace output goes back to standard error, closing a descriptor of the shell's own.
void xtrace_reset();
// The redirection code closes or moves fd away: the trace falls back first if it used it.
void xtrace_fdchk(int fd);
// The PS4 prefix, its first character repeated for each level of nesting; valid until the next
// call.
const std::string &indirection_level_string();
void xtrace_print_assignment(std::string_view name, std::string_view value, int assign_list,
                             int xflags);
void xtrace_print_word_list(const word_list *list, int xtflags);
void xtrace_print_for_command_head(const for_record *for_command);
void xtrace_print_select_command_head(const for_record *select_command);
void xtrace_print_case_command_head(const case_record *case_command);
void xtrace_print_cond_term(int type, int invert, const word_desc *op, const char *arg1,
                            const char *arg2);
void xtrace_print_arith_cmd(const word_list *list);
