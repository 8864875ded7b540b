// The tokenizer: yylex for the grammar and read_token, which reads operators by longest match,
// skips blanks and comments, reads here-document bodies at newlines and hands words to the word
// reader; also the context rules for words, alias expansion and the lexer reset.
#include "alias.h"
#include "builtins/common.h"
#include "builtins/evalstring.h"
#include "dispose_cmd.h"
#include "flags.h"
#include "general.h"
#include "input.h"
#include "mailcheck.h"
#include "make_cmd.h"
#include "parse.tab.hpp"
#include "parse/parse.h"
#include "parse/parse_internal.h"
#include "parse/shell_input.h"
#include "prompt.h"
#include "shell.h"
#include "sig.h"
#include "subst.h"
#include "syntax.h"

namespace {

bool reading_interactively() {
  return interactive && (yosk_input.kind == IK_EDITOR_STDIN || yosk_input.kind == IK_STREAM);
}

// Fetches one token for yylex and keeps the three before it, which the context rules for reserved
// words, aliases and function definitions consult.
int next_token() {
  if (interactive && (current_token == 0 || current_token == '\n')) {
    // Mail is announced only before a primary prompt, never in the middle of a continued command
    // or of a string being executed.
    if ((prompt_string_pointer == nullptr || prompt_string_pointer == &ps1_prompt) &&
        parse_and_execute_level == 0 && time_to_check_mail()) {
      check_mail();
      reset_mail_timer();
    }
    // A queued token is returned without reading any input, so prompting for it would be out of
    // place.
    if (token_to_read == 0 && reading_interactively())
      prompt_again();
  }

  // Shifted oldest first, before the read, so that read_token sees the previous token in
  // last_read_token. For "f()", reading ')' finds '(' there and the word f in token_before_that.
  two_tokens_ago = token_before_that;
  token_before_that = last_read_token;
  last_read_token = current_token;
  current_token = read_token(0);

  // The closing token of an embedded text is presented as end of input, so the grammar finishes
  // although more bytes may follow. The request holds for a single token, whatever it turns out to
  // be.
  if ((parser_state & PS_EOF_TOKEN) && current_token == shell_eof_token) {
    current_token = TOK_EOF;
    if (yosk_input.kind == IK_STRING)
      rewind_input_string();
  }
  parser_state &= ~PS_EOF_TOKEN;
  return current_token;
}

} // namespace

// Keeps a top-level jump from unwinding through the grammar driver. The code is stored first, so
// that yyerror stays silent about the token returned here.
int yylex() {
  // After a jump only end of input follows, which stops the driver.
  if (parser_pending_jump)
    return 0;
  try {
    return next_token();
  } catch (const top_level_unwind &jump) {
    parser_pending_jump = jump.code;
    // No rule takes this token, so the driver stops at once and releases its stack.
    return TOK_COND_ERROR;
  }
}

namespace {

// The operator that starts with c, now that peek follows it, or 0 when c stands alone.
int read_operator(int c, int peek) {
  bool peek_sb = last_char_single_byte();
  if (c == peek) {
    switch (c) {
    case '<': {
      // A third byte decides between "<<-", "<<<" and plain "<<"; in "<<E" the E is given back to
      // begin the delimiter word.
      int third = shell_getc(1);
      if (last_char_single_byte()) {
        if (third == '-')
          return TOK_HEREDOC_STRIP;
        if (third == '<')
          return TOK_HERE_STRING;
      }
      shell_ungetc(third);
      return TOK_HEREDOC;
    }
    case '>':
      return TOK_APPEND;
    case ';': {
      // A new pattern list follows, where words are not expanded as aliases and ')' ends a pattern
      // instead of a subshell.
      parser_state |= PS_CASE_PATTERN;
      parser_state &= ~PS_ALIAS_NEXT;
      int third = shell_getc(1);
      if (third == '&' && last_char_single_byte())
        return TOK_CASE_CONTINUE;
      shell_ungetc(third);
      return TOK_CASE_BREAK;
    }
    case '&':
      return TOK_AND_AND;
    case '|':
      return TOK_OR_OR;
    case '(': {
      // A result of -2 means no arithmetic construct was found; the caller then gives back the
      // second '(' and treats the first as a lone parenthesis.
      int result = parse_dparen(c);
      if (result != -2)
        return result;
      return 0;
    }
    default:
      return 0;
    }
  }
  if (!peek_sb)
    return 0;
  if (c == '<' && peek == '&')
    return TOK_DUP_INPUT;
  if (c == '>' && peek == '&')
    return TOK_DUP_OUTPUT;
  if (c == '<' && peek == '>')
    return TOK_READ_WRITE;
  if (c == '>' && peek == '|')
    return TOK_CLOBBER;
  if (c == '&' && peek == '>') {
    int third = shell_getc(1);
    if (third == '>' && last_char_single_byte())
      return TOK_APPEND_OUT_AND_ERR;
    shell_ungetc(third);
    return TOK_OUT_AND_ERR;
  }
  if (c == '|' && peek == '&')
    return TOK_PIPE_AND_ERR;
  if (c == ';' && peek == '&') {
    parser_state |= PS_CASE_PATTERN;
    parser_state &= ~PS_ALIAS_NEXT;
    return TOK_CASE_FALLTHROUGH;
  }
  return 0;
}

} // namespace

// Returns a queued token, a whole conditional command, an operator, a newline or a word, tried in
// that order. A non-zero command reads nothing and only resets the parser. Values go into yylval
// as raw pointers that the receiver owns.
int read_token(int command) {
  if (command) {
    reset_parser();
    return '\n';
  }

  if (token_to_read) {
    int result = token_to_read;
    if (result == TOK_WORD || result == TOK_ASSIGNMENT_WORD)
      yylval.word = word_desc_to_read.release();
    token_to_read = 0;
    return result;
  }

  if ((parser_state & (PS_COND_COMMAND | PS_COND_EXPR)) == PS_COND_COMMAND) {
    cond_lineno = line_number;
    // Set before the expression is parsed, so that reading its tokens does not enter this branch
    // again and special_case_tokens accepts "]]" as the end.
    parser_state |= PS_COND_EXPR;
    std::unique_ptr<::command> cond = parse_cond_command();
    if (cond_token != TOK_COND_END) {
      cond_error();
      return -1;
    }
    yylval.cmd = cond.release();
    // The expression parser has already consumed "]]", so it is queued for the grammar to receive
    // after the command.
    token_to_read = TOK_COND_END;
    parser_state &= ~(PS_COND_EXPR | PS_COND_COMMAND);
    return TOK_COND_COMMAND;
  }

  for (;;) {
    // The blanks before the token are skipped on the line in one piece where they can be.
    shell_getc_run([](int b) { return !sh_syntax_has(b, SYN_BLANK); });
    int c;
    // The run above stops at a line's end, at a backslash or at a waiting pushed-back byte; this
    // loop crosses those and takes the first byte of the token.
    while ((c = shell_getc(1)) != EOF && sh_syntax_has(c, SYN_BLANK))
      ;

    // A zero byte marks the end of a string whose reading an alias marker holds up.
    if (c == EOF || c == 0) {
      EOF_Reached = 1;
      return TOK_EOF;
    }

    if (c == '#' && last_char_single_byte() && (!interactive || interactive_comments)) {
      // discard_until gives the newline back, so one more read consumes it. The comment then acts
      // as a plain newline, which also lets pending here-documents be read.
      discard_until('\n');
      shell_getc(0);
      c = '\n';
    }

    if (c == '\n') {
      // The bodies start on the line after this newline, so they must be consumed before the
      // grammar asks for another token.
      if (need_here_doc)
        gather_here_documents();
      parser_state &= ~PS_ALIAS_NEXT;
      clear_assign_ok();
      return '\n';
    }

    // In a regexp word, bytes such as '(' and '|' belong to the word and must not be split off as
    // operators.
    if (!(parser_state & PS_REGEXP_WORD)) {
      if (sh_syntax_has(c, SYN_META) && !(parser_state & PS_DOUBLE_PAREN) &&
          last_char_single_byte()) {
        if (c == '<' || c == '>')
          parser_state &= ~PS_ALIAS_NEXT;
        clear_assign_ok();

        int peek = shell_getc(1);
        bool peek_sb = last_char_single_byte();
        int op = read_operator(c, peek);
        if (op != 0)
          return op;

        shell_ungetc(peek);
        // The "()" of a definition such as "f()" allows the very next word to be an opening brace.
        if (c == ')' && last_read_token == '(' && token_before_that == TOK_WORD) {
          parser_state |= PS_FUNC_BRACE_OK;
          parser_state &= ~PS_ALIAS_NEXT;
          function_dstart = line_number;
        }
        // The pattern state is tested before the subshell state: in "(case x in a) b;; esac)" the
        // first ')' ends the pattern and only the last one closes the subshell.
        if (c == '(' && !(parser_state & PS_CASE_PATTERN))
          parser_state |= PS_SUBSHELL;
        else if ((parser_state & PS_CASE_PATTERN) && c == ')')
          parser_state &= ~PS_CASE_PATTERN;
        else if ((parser_state & PS_SUBSHELL) && c == ')')
          parser_state &= ~PS_SUBSHELL;

        // Outside POSIX mode <( and >( start a process substitution, read as a word.
        if (posixly_correct || (c != '<' && c != '>') || peek != '(' || !peek_sb)
          return c;
      } else if (c == '-' &&
                 (last_read_token == TOK_DUP_INPUT || last_read_token == TOK_DUP_OUTPUT)) {
        // In ">&-" the dash is a token of its own, not the start of a word.
        return c;
      }
    }

    int result = read_token_word(c);
    // An expanded alias has only been pushed as input, so the loop starts over and skips the
    // blanks of the new text as well.
    if (result != READ_TOKEN_AGAIN)
      return result;
  }
}

// Recognizes words that are special only after certain tokens, and returns -1 for ordinary ones.
// It changes the brace and case state as it matches, so it must be called once per word.
int special_case_tokens(std::string_view text) {
  // Most words meet none of the rules below: no state they ask for is set, and the word follows
  // none of the tokens they look for.
  if (esacs_needed_count == 0 && open_brace_count == 0 &&
      !(parser_state & (PS_FUNC_BRACE_OK | PS_COND_EXPR))) {
    switch (last_read_token) {
    case TOK_WORD:
      if (token_before_that != TOK_CASE && token_before_that != TOK_FOR &&
          token_before_that != TOK_SELECT)
        return -1;
      break;
    case TOK_ARITH_FOR_EXPRS:
    case TOK_TIME:
    case TOK_TIME_POSIX:
      break;
    default:
      return -1;
    }
  }

  if (last_read_token == TOK_WORD &&
      (token_before_that == TOK_CASE || token_before_that == TOK_FOR ||
       token_before_that == TOK_SELECT) &&
      text == "in") {
    // Only "case x in" opens a pattern list and expects an esac; after for or select, "in" is just
    // the token.
    if (token_before_that == TOK_CASE) {
      parser_state |= PS_CASE_PATTERN;
      esacs_needed_count++;
    }
    return TOK_IN;
  }

  if (last_read_token == TOK_WORD &&
      (token_before_that == TOK_FOR || token_before_that == TOK_SELECT) && text == "do")
    return TOK_DO;

  if (esacs_needed_count) {
    // The first word to reach this test uses the count up, whether it matches or not. This catches
    // "case x in esac", where a pattern would otherwise be expected.
    esacs_needed_count--;
    if (text == "esac") {
      parser_state &= ~PS_CASE_PATTERN;
      return TOK_ESAC;
    }
  }

  if (parser_state & PS_FUNC_BRACE_OK) {
    // The permission lasts for one word, so a later "{" is not mistaken for the function body.
    parser_state &= ~PS_FUNC_BRACE_OK;
    if (text == "{") {
      open_brace_count++;
      function_bstart = line_number;
      return '{';
    }
  }

  if (last_read_token == TOK_ARITH_FOR_EXPRS && text == "do")
    return TOK_DO;
  if (last_read_token == TOK_ARITH_FOR_EXPRS && text == "{") {
    open_brace_count++;
    return '{';
  }

  // Both conditions matter: in "{ echo }" the brace is an argument, while in "{ echo; }" it
  // follows ';' and closes the group.
  if (open_brace_count && text == "}" && reserved_word_acceptable(last_read_token)) {
    open_brace_count--;
    return '}';
  }

  if (last_read_token == TOK_TIME && text == "-p")
    return TOK_TIME_POSIX;
  if (last_read_token == TOK_TIME_POSIX && text == "--")
    return TOK_TIME_END_OPTS;

  if ((parser_state & PS_COND_EXPR) && text == "]]")
    return TOK_COND_END;

  return -1;
}

// Tells whether "time" may be a reserved word after last_read_token. The look ahead in the line
// does not move the reading position.
int time_command_acceptable() {
  // In POSIX mode at levels above 41, a following word that starts with '-' makes "time" an
  // ordinary command name, so "time -p ls" gives 0.
  if (posixly_correct && shell_compatibility_level > 41 && shell_input_line) {
    const std::string &line = *shell_input_line;
    std::size_t i = shell_input_line_index;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
      i++;
    if (i < line.size() && line[i] == '-')
      return 0;
  }
  switch (last_read_token) {
  case 0:
  case '\n':
  case ';':
  case '&':
  case '(':
  case '{':
  case TOK_THEN:
  case TOK_ELSE:
  case TOK_DO:
  case TOK_BANG:
  case TOK_TIME:
  case TOK_TIME_POSIX:
  case TOK_TIME_END_OPTS:
  case TOK_AND_AND:
  case TOK_OR_OR:
    return 1;
  default:
    return 0;
  }
}

// The added blank ends the alias's last word, so that it cannot join the text after it: "ls -l"
// becomes "ls -l ". An empty value becomes one blank.
std::string mk_alexpansion(std::string_view value) {
  std::string s(value);
  if (s.empty())
    return " ";
  if (s.back() != ' ' && s.back() != '\t' && s.back() != '\n')
    s += ' ';
  return s;
}

// Expands a word in command position, or one that PS_ALIAS_NEXT allows, by pushing its value as
// input to be read next.
int alias_expand_token(std::string_view text) {
  if (((parser_state & PS_ALIAS_NEXT) || command_position(last_read_token)) &&
      !(parser_state & PS_CASE_PATTERN)) {
    alias *ap = find_alias(text);
    // Skipping an alias already being expanded stops endless recursion, as with ls defined as "ls
    // -F".
    if (ap && !(ap->flags & AF_BEING_EXPANDED)) {
      push_string(mk_alexpansion(ap->value), ap->flags & AF_EXPAND_NEXT, ap);
      return READ_TOKEN_AGAIN;
    }
  }
  return NO_ALIAS_EXPANSION;
}

void gather_here_documents() {
  std::size_t r = 0;
  // save_parser_state empties the stack without lowering need_here_doc, so the count can exceed
  // the entries and both limits are needed. Bodies are read in the order of their redirections.
  while (need_here_doc > 0 && r < redir_stack.size()) {
    parser_state |= PS_HEREDOC_BODY;
    make_here_document(redir_stack[r++], line_number);
    parser_state &= ~PS_HEREDOC_BODY;
    need_here_doc--;
  }
  need_here_doc = 0;
  redir_stack.clear();
}

// Drops the current line, pushed text and parsing state so that reading restarts cleanly. Pending
// here-documents are left alone; yyerror clears them itself.
void reset_parser() {
  dstack.delimiters.clear();
  open_brace_count = 0;
  // Must come before parser_state is zeroed, which would lose the note that extended globbing was
  // forced on.
  if (parser_state & PS_EXTGLOB_FORCED)
    extended_glob = global_extglob;
  parser_state = 0;
  assign_ok_pending = false;

  free_pushed_string_input();
  shell_input_line.reset();
  shell_input_line_index = 0;
  shell_input_line_size = 0;
  shell_input_line_len = 0;
  set_line_mbstate();

  word_desc_to_read.reset();
  eol_ungetc_lookahead = 0;
  current_token = '\n';
  last_read_token = '\n';
  // The next read_token returns this newline without touching the input, and the word after it is
  // again in command position.
  token_to_read = '\n';
}
