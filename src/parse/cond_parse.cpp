// The [[ ]] expression parser: a small recursive-descent parser over read_token, run as a whole
// by the tokenizer after "[[", which gives one TOK_COND_COMMAND token.
#include <vector>

#include "dispose_cmd.h"
#include "error.h"
#include "input.h"
#include "make_cmd.h"
#include "parse.tab.hpp"
#include "parse/parse.h"
#include "parse/shell_input.h"
#include "prompt.h"
#include "shell.h"
#include "subst.h"
#include "test.h"

#include <libintl.h>
// Parses a conditional expression by recursive descent into a tree of cond_node, with || calling
// &&, && calling the single term, and the term coming back to the top for parentheses. The
// functions talk through the global cond_token: a term that succeeds leaves there the first token
// it did not use, and a failure leaves TOK_COND_ERROR, which stops the callers' loops. Token
// values live in yylval and have to be taken or released before the next read. parse_cond_command
// starts the descent, and cond_error words the message for a token left over at the end.
#define _(s) gettext(s)

namespace {

// Declared ahead because the grammar is circular: a parenthesised term contains a whole
// expression.
std::unique_ptr<cond_node> cond_term(int depth);

bool reading_interactively() {
  return interactive && (yosk_input.kind == IK_EDITOR_STDIN || yosk_input.kind == IK_STREAM);
}

// Used where a line break is allowed: before a term and after a finished one. Elsewhere read_token
// is called directly, so a newline between an operator and its operand is an error.
int cond_skip_newlines() {
  while ((cond_token = read_token(0)) == '\n') {
    if (reading_interactively())
      prompt_again();
  }
  return cond_token;
}

// The error token equals no operator and no parenthesis, so each caller up the chain stops without
// reading further.
std::unique_ptr<cond_node> cond_failed() {
  cond_token = TOK_COND_ERROR;
  return nullptr;
}

// The word the last read_token delivered, taken over.
std::unique_ptr<word_desc> take_token_word() {
  std::unique_ptr<word_desc> w(yylval.word);
  // Cleared so that the word has one owner and a later discard cannot release it again.
  yylval.word = nullptr;
  return w;
}

// A chain of operands joined by op, built right-nested: a op b op c is op(a, op(b, op(c))).
std::unique_ptr<cond_node> cond_chain(int op_token, int node_kind, int depth,
                                      std::unique_ptr<cond_node> (*operand)(int)) {
  std::vector<std::unique_ptr<cond_node>> operands;
  operands.push_back(operand(depth));
  while (cond_token == op_token)
    operands.push_back(operand(depth));
  std::unique_ptr<cond_node> result = std::move(operands.back());
  operands.pop_back();
  while (!operands.empty()) {
    result = make_cond_node(node_kind, nullptr, std::move(operands.back()), std::move(result));
    operands.pop_back();
  }
  return result;
}

std::unique_ptr<cond_node> cond_and(int depth) {
  return cond_chain(TOK_AND_AND, CN_AND, depth, cond_term);
}

// Its operands are whole && chains, which is why && binds tighter: a || b && c becomes OR(a,
// AND(b, c)).
std::unique_ptr<cond_node> cond_or(int depth) {
  return cond_chain(TOK_OR_OR, CN_OR, depth, cond_and);
}

std::unique_ptr<cond_node> cond_expr(int depth) { return cond_or(depth); }

bool is_word(int tok) { return tok == TOK_WORD; }

// Releases the value of a token that no rule takes.
void discard_token_value(int tok) {
  if (tok == TOK_WORD || tok == TOK_ASSIGNMENT_WORD || tok == TOK_REDIR_VARNAME)
    take_token_word();
  else if (tok == TOK_ARITH_COMMAND || tok == TOK_ARITH_FOR_EXPRS)
    dispose_words(std::unique_ptr<word_list>(yylval.words));
}

// An operator followed by something that is not a word: the message names the token when it
// has a text of its own.
std::unique_ptr<cond_node> bad_operator_argument(int tok, const char *with_token,
                                                 const char *without_token) {
  // A negative token gets no message from here.
  if (tok < 0)
    return cond_failed();
  // The text is made while the token's value is still in yylval; the value is released only
  // afterwards.
  auto etext = error_token_from_token(tok);
  discard_token_value(tok);
  if (etext)
    parser_error(line_number, _(with_token), etext->c_str());
  else
    parser_error(line_number, "%s", _(without_token));
  return cond_failed();
}

// Reads one operand of && or ||: a group, a negation, a unary test, a binary test or a lone word.
// depth grows with each parenthesis and each '!', which bounds the recursion on input such as a
// long run of '('.
std::unique_ptr<cond_node> cond_term(int depth) {
  if (depth >= MAX_PARSE_NESTING) {
    parser_error(line_number, _("maximum nesting level exceeded (%d)"), MAX_PARSE_NESTING);
    return cond_failed();
  }

  int tok = cond_skip_newlines();
  // Remembered because a group can span lines: a missing ')' is reported at the line where the
  // group began.
  int lineno = line_number;
  std::unique_ptr<cond_node> term;

  if (tok == TOK_COND_END)
    return cond_failed();

  if (tok == '(') {
    term = cond_expr(depth + 1);
    if (cond_token != ')') {
      term.reset();
      // A rule inside the parentheses that failed has said what was wrong already.
      if (cond_token != TOK_COND_ERROR) {
        auto etext = error_token_from_token(cond_token);
        discard_token_value(cond_token);
        if (etext)
          parser_error(lineno, _("unexpected token `%s', expected `)'"), etext->c_str());
        else
          parser_error(lineno, "%s", _("expected `)'"));
      }
      return cond_failed();
    }
    // The group gets a node of its own, so a '!' in front of it marks the group and not the
    // expression inside.
    term = make_cond_node(CN_EXPR, nullptr, std::move(term), nullptr);
    cond_skip_newlines();
    return term;
  }

  // The '!' can arrive as its own token or as an ordinary word, and only the word has a value to
  // release. It covers a single term, so ! a && b negates a alone. The inner call has already read
  // the following token.
  if (tok == TOK_BANG || (is_word(tok) && yylval.word && yylval.word->text == "!")) {
    if (tok == TOK_WORD)
      take_token_word();
    term = cond_term(depth + 1);
    if (term)
      term->flags |= CF_INVERT_STATUS;
    return term;
  }

  // A two-character word counts as an operator only if test_unop knows it; otherwise it falls
  // through and is treated as a left operand.
  if (is_word(tok) && yylval.word->text.size() == 2 && yylval.word->text[0] == '-' &&
      test_unop(yylval.word->text)) {
    std::unique_ptr<word_desc> op = take_token_word();
    tok = read_token(0);
    if (tok == TOK_WORD) {
      auto operand = make_cond_node(CN_TERM, take_token_word(), nullptr, nullptr);
      term = make_cond_node(CN_UNARY, std::move(op), std::move(operand), nullptr);
    } else {
      return bad_operator_argument(tok, "unexpected argument `%s' to conditional unary operator",
                                   "unexpected argument to conditional unary operator");
    }
    cond_skip_newlines();
    return term;
  }

  if (is_word(tok)) {
    auto left = make_cond_node(CN_TERM, take_token_word(), nullptr, nullptr);
    std::unique_ptr<word_desc> op;
    tok = read_token(0);
    if (tok == TOK_WORD && test_binop(yylval.word->text)) {
      op = take_token_word();
      // The right side of these is a pattern. The flag must be raised before that word is read,
      // because it affects how the tokenizer splits it.
      if (op->text == "=" || op->text == "==" || op->text == "!=")
        parser_state |= PS_EXTGLOB_FORCED;
    } else if (tok == TOK_WORD && yylval.word->text == "=~") {
      op = take_token_word();
      parser_state |= PS_REGEXP_WORD;
    } else if (tok == '<' || tok == '>') {
      // These two come as bare characters without a word, so one is made to serve as the node's
      // operator.
      op = make_word_from_token(tok);
    } else if (tok == TOK_COND_END || tok == TOK_AND_AND || tok == TOK_OR_OR || tok == ')') {
      // A lone word is a test for non-empty text: [[ $x ]] gives the same tree as [[ -n $x ]].
      term = make_cond_node(CN_UNARY, make_word("-n"), std::move(left), nullptr);
      // This token came from read_token directly, so it is stored by hand for the caller to see.
      cond_token = tok;
      return term;
    } else {
      if (tok < 0)
        return cond_failed();
      auto etext = error_token_from_token(tok);
      discard_token_value(tok);
      if (etext)
        parser_error(line_number, _("unexpected token `%s', conditional binary operator expected"),
                     etext->c_str());
      else
        parser_error(line_number, "%s", _("conditional binary operator expected"));
      return cond_failed();
    }

    // Extended patterns are switched on for this one read, so that the right side of [[ $x ==
    // @(a|b) ]] arrives as a single word even when the option is off.
    int saved_extglob = extended_glob;
    if (parser_state & PS_EXTGLOB_FORCED)
      extended_glob = 1;
    tok = read_token(0);
    if (parser_state & PS_EXTGLOB_FORCED)
      extended_glob = global_extglob;
    else
      extended_glob = saved_extglob;
    // Cleared before the result is examined, so that neither flag outlives this operand, even on
    // an error.
    parser_state &= ~(PS_REGEXP_WORD | PS_EXTGLOB_FORCED);

    if (tok == TOK_WORD) {
      auto right = make_cond_node(CN_TERM, take_token_word(), nullptr, nullptr);
      term = make_cond_node(CN_BINARY, std::move(op), std::move(left), std::move(right));
    } else {
      return bad_operator_argument(tok, "unexpected argument `%s' to conditional binary operator",
                                   "unexpected argument to conditional binary operator");
    }
    cond_skip_newlines();
    return term;
  }

  if (tok < 0)
    return cond_failed();
  auto etext = error_token_from_token(tok);
  discard_token_value(tok);
  // Values up to 255 are the characters themselves and print with %c; bison numbers named tokens
  // above that range, so they need a text or, failing that, their number.
  if (tok > 255) {
    if (etext)
      parser_error(line_number, _("unexpected token `%s' in conditional command"), etext->c_str());
    else
      parser_error(line_number, _("unexpected token %d in conditional command"), tok);
  } else {
    parser_error(line_number, _("unexpected token `%c' in conditional command"), tok);
  }
  return cond_failed();
}

} // namespace

std::unique_ptr<command> parse_cond_command() {
  // Saved before any term is read, since cond_term puts extended_glob back from it after a forced
  // read.
  global_extglob = extended_glob;
  std::unique_ptr<cond_node> cexp = cond_expr(0);
  return make_cond_command(std::move(cexp));
}

// Reports a token that the expression left unused. TOK_COND_ERROR means the failure was dealt with
// where it arose, so a second message is held back.
void cond_error() {
  if (cond_token == TOK_COND_ERROR)
    return;
  // At end of input the message names the line in cond_lineno, since the current line would be the
  // end of the file.
  if (EOF_Reached) {
    discard_token_value(cond_token);
    parser_error(cond_lineno, "%s", _("unexpected EOF while looking for `]]'"));
    return;
  }
  auto etext = error_token_from_token(cond_token);
  discard_token_value(cond_token);
  if (etext)
    parser_error(line_number, _("syntax error in conditional expression: unexpected token `%s'"),
                 etext->c_str());
  else
    parser_error(line_number, "%s", _("syntax error in conditional expression"));
}
