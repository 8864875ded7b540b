// Syntax errors and end of input: the diagnostic that names the offending token and line, the
// display text of tokens, and what an input unit that is only end of input means.
#include <cstring>

#include "builtins/common.h"
#include "builtins/evalstring.h"
#include "error.h"
#include "execute_cmd.h"
#include "lib/sh/itos.h"
#include "lib/sh/mbutil.h"
#include "lib/sh/strtrans.h"
#include "parse.tab.hpp"
#include "parse/parse.h"
#include "parse/parse_internal.h"
#include "parse/shell_input.h"
#include "prompt.h"
#include "shell.h"
#include "subst.h"

#include <libintl.h>
#define _(s) gettext(s)

int ignoreeof = 0;
int eof_encountered = 0;
int eof_encountered_limit = 10;

namespace {

void set_syntax_error_status() {
  last_command_exit_value = parse_and_execute_level == 0 ? 2 : STATUS_BAD_SYNTAX;
}

} // namespace

void yyerror(const char *message) {
  // A jump that stopped the reading is passed on once the driver has stopped; it is no error.
  if (parser_pending_jump)
    return;
  // The grammar's own text is used only when its stack ran out; every syntax error is described
  // from the token that caused it.
  if (message && std::strcmp(message, "memory exhausted") == 0)
    report_syntax_error(_("memory exhausted"));
  else
    report_syntax_error(nullptr);
  reset_parser();
  // Recovery drops the whole input unit, and with it every redirection still waiting for a
  // here-document body.
  redir_stack.clear();
  need_here_doc = 0;
}

std::optional<std::string> error_token_from_token(int tok) {
  if (auto t = find_token_in_alist(tok, word_token_alist, 0))
    return t;
  if (auto t = find_token_in_alist(tok, other_token_alist, 0))
    return t;

  switch (current_token) {
  case TOK_WORD:
  case TOK_ASSIGNMENT_WORD:
    if (yylval.word)
      return yylval.word->text;
    break;
  case TOK_NUMBER:
    return itos(yylval.number);
  case TOK_ARITH_COMMAND:
    if (yylval.words)
      return string_list(yylval.words);
    break;
  case TOK_ARITH_FOR_EXPRS:
    if (yylval.words)
      return string_list_internal(yylval.words, " ; ");
    break;
  default:
    break;
  }
  return std::nullopt;
}

namespace {

bool is_space_tab_newline(char c) { return c == ' ' || c == '\t' || c == '\n'; }

} // namespace

std::optional<std::string> error_token_from_text() {
  if (!shell_input_line)
    return std::nullopt;
  const std::string &t = *shell_input_line;
  long i = static_cast<long>(std::min(shell_input_line_index, t.size()));

  if (i > 0 && i == static_cast<long>(t.size()))
    i--;
  while (i > 0 && i < static_cast<long>(t.size()) && is_space_tab_newline(t[i]))
    i--;

  long end = i > 0 ? i + 1 : 0;

  while (i > 0 && i < static_cast<long>(t.size()) && !mbschr(" \n\t;|&", t[i]))
    i--;

  while (i != end && i < static_cast<long>(t.size()) && is_space_tab_newline(t[i]))
    i++;

  if (end > 0) {
    if (end > static_cast<long>(t.size()))
      end = static_cast<long>(t.size());
    if (i > end)
      return std::nullopt;
    return t.substr(i, end - i);
  }
  if (i == 0 && !t.empty())
    return t.substr(0, 1);
  return std::nullopt;
}

void print_offending_line() {
  if (!shell_input_line)
    return;
  std::string copy = *shell_input_line;
  while (!copy.empty() && copy.back() == '\n')
    copy.pop_back();
  parser_error(line_number, "`%s'", copy.c_str());
}

void report_syntax_error(const char *message) {
  if (message) {
    parser_error(line_number, "%s", message);
    if (interactive && EOF_Reached)
      EOF_Reached = 0;
    set_syntax_error_status();
    return;
  }

  if (current_token != 0 && !EOF_Reached) {
    if (auto msg = error_token_from_token(current_token)) {
      if (ansic_shouldquote(*msg))
        msg = ansic_quote(*msg, 0);
      parser_error(line_number, _("syntax error near unexpected token `%s'"),
                   msg ? msg->c_str() : "");
      if (!interactive)
        print_offending_line();
      set_syntax_error_status();
      return;
    }
  }

  if (shell_input_line && !shell_input_line->empty()) {
    if (auto msg = error_token_from_text())
      parser_error(line_number, _("syntax error near `%s'"), msg->c_str());
    if (!interactive)
      print_offending_line();
  } else {
    const char *msg = EOF_Reached ? _("syntax error: unexpected end of file") : _("syntax error");
    parser_error(line_number, "%s", msg);
    if (interactive && EOF_Reached)
      EOF_Reached = 0;
  }
  set_syntax_error_status();
}

void handle_eof_input_unit() {
  if (!interactive) {
    EOF_Reached = 1;
    return;
  }
  EOF_Reached = 0;
  if (ignoreeof && eof_encountered < eof_encountered_limit) {
    std::fprintf(stderr, _("Use \"%s\" to leave the shell.\n"), login_shell ? "logout" : "exit");
    eof_encountered++;
    current_token = '\n';
    last_read_token = '\n';
    prompt_string_pointer = nullptr;
    prompt_again();
    return;
  }
  reset_parser();
  exit_builtin(nullptr);
}
