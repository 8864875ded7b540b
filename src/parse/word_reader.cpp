// The word reader: collects one word, reading quoted sections and substitutions as units, and
// classifies it (number before a redirection, context token, reserved word, alias, assignment,
// {name} redirection word, plain word); also the history line-joining rule.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "alias.h"
#include "arrayfunc.h"
#include "builtins/common.h"
#include "general.h"
#include "input.h"
#include "lib/sh/shquote.h"
#include "lib/sh/strtrans.h"
#include "make_cmd.h"
#include "parse.tab.hpp"
#include "parse/parse.h"
#include "parse/shell_input.h"
#include "prompt.h"
#include "shell.h"
#include "shlocale.h"
#include "subst.h"
#include "syntax.h"

namespace {

constexpr char CTLESC = '\001';
constexpr char CTLNUL = '\177';

bool reading_interactively() {
  return interactive && (yosk_input.kind == IK_EDITOR_STDIN || yosk_input.kind == IK_STREAM);
}

} // namespace

int token_is_assignment(std::string &text) {
  text.push_back('=');
  int result = assignment(text, (parser_state & PS_COMPOUND_ASSIGN) != 0);
  text.pop_back();
  return result;
}

int token_is_ident(std::string_view text, int i) { return legal_identifier(text.substr(0, i)); }

int find_reserved_word(std::string_view word) {
  for (int i = 0; word_token_alist[i].text; i++)
    if (word == word_token_alist[i].text)
      return i;
  return -1;
}

namespace {

// The entries of the reserved words by first byte, by last byte and by length: a word is
// compared only with the entries found in all three, and most words meet none.
struct reserved_index {
  std::array<std::uint32_t, 256> first{};
  std::array<std::uint32_t, 256> last{};
  std::array<std::uint32_t, 16> length{};
};

constexpr reserved_index reserved_words = [] {
  reserved_index t;
  for (int i = 0; word_token_alist[i].text; i++) {
    std::string_view w = word_token_alist[i].text;
    t.first[static_cast<unsigned char>(w.front())] |= std::uint32_t{1} << i;
    t.last[static_cast<unsigned char>(w.back())] |= std::uint32_t{1} << i;
    t.length[w.size()] |= std::uint32_t{1} << i;
  }
  return t;
}();

// The entries of word_token_alist that text may be.
std::uint32_t reserved_candidates(std::string_view text) {
  if (text.empty() || text.size() >= reserved_words.length.size())
    return 0;
  return reserved_words.first[static_cast<unsigned char>(text.front())] &
         reserved_words.last[static_cast<unsigned char>(text.back())] &
         reserved_words.length[text.size()];
}

// The reserved word among the candidates that text is, in this place, or -1.
int match_reserved_word(std::string_view text, std::uint32_t candidates) {
  if (!reserved_word_acceptable(last_read_token))
    return -1;
  for (; candidates != 0; candidates &= candidates - 1) {
    int i = std::countr_zero(candidates);
    if (text != word_token_alist[i].text)
      continue;
    int tok = word_token_alist[i].value;
    if ((parser_state & PS_CASE_PATTERN) && tok != TOK_ESAC)
      return -1;
    if (tok == TOK_TIME && !time_command_acceptable())
      return -1;
    switch (tok) {
    case TOK_ESAC:
      parser_state &= ~(PS_CASE_PATTERN | PS_CASE_STATEMENT);
      break;
    case TOK_CASE:
      parser_state |= PS_CASE_STATEMENT;
      break;
    case TOK_COND_END:
      parser_state &= ~(PS_COND_COMMAND | PS_COND_EXPR);
      break;
    case TOK_COND_START:
      parser_state |= PS_COND_COMMAND;
      break;
    case '{':
      open_brace_count++;
      break;
    case '}':
      if (open_brace_count)
        open_brace_count--;
      break;
    default:
      break;
    }
    return tok;
  }
  return -1;
}

// A reserved word in this place, or -1.
int check_for_reserved_word(std::string_view text, bool dollar_present, bool quoted) {
  if (dollar_present || quoted)
    return -1;
  std::uint32_t candidates = reserved_candidates(text);
  return candidates ? match_reserved_word(text, candidates) : -1;
}

// Bytes that mean something inside a word: quoting, substitutions and redirections, subscripts,
// assignments, extended patterns, the internal quoting bytes, the end of a line.
constexpr std::array<bool, 256> word_special = lexer_special_bytes("\\'\"`$<>[=|(@*+?!\n");

// A byte that neither means something in a word nor ends it (the blanks follow the locale), and
// so is only stored.
bool plain_word_byte(int c) {
  return c >= 0 && c < 256 && !word_special[static_cast<std::size_t>(c)] &&
         !sh_syntax_has(c, SYN_BREAK | SYN_QUOTE_OPEN);
}

// The next byte of the line if it is a space, tab or newline that is a character of its own, else
// 0: such a byte ends the word and is left unread for the token reader, as the byte-at-a-time
// path below leaves it.
int blank_or_newline_next() {
  if (eol_ungetc_lookahead || !shell_input_line)
    return 0;
  std::size_t i = shell_input_line_index;
  char c = (*shell_input_line)[i];
  if (c != ' ' && c != '\t' && c != '\n')
    return 0;
  return single_byte_at(i) ? c : 0;
}

// How a finished word was written, as far as its classification asks.
struct word_marks {
  // The word has no '=' and so is no assignment.
  bool no_equals_sign = false;
  bool dollar_present = false;
  bool quoted = false;
  bool compound_assignment = false;
  // The text up to an '=' was found an assignment's name as the '=' was read.
  bool assignment_word = false;
};

// Whether c, a byte that ends words, ends the word before it whatever follows: < and > may start
// a process substitution that belongs to the word, and | and ( belong to the right side of =~.
bool ends_word_at_once(int c) {
  if (c == '<' || c == '>')
    return false;
  return !(parser_state & PS_REGEXP_WORD) || (c != '|' && c != '(');
}

// Where a word goes on from index i of the line, at a '$' or an '=' that stopped its run of plain
// bytes: a '$' followed by a plain byte that starts no ${ is read as a plain one, and an '=' may
// make the word an assignment. Fails at anything else the byte-at-a-time path has to read.
struct simple_word_rest {
  bool ok = false;
  std::size_t end = 0;
  word_marks marks;
};
[[gnu::noinline]] simple_word_rest read_simple_word_rest(const unsigned char *text,
                                                         std::size_t start, std::size_t i) {
  simple_word_rest r;
  r.marks.no_equals_sign = true;
  for (;;) {
    while (plain_word_byte(text[i]))
      i++;
    if (text[i] == '$' && single_byte_at(i)) {
      if (text[i + 1] == '{' || !plain_word_byte(text[i + 1]))
        return {};
      r.marks.dollar_present = true;
      i++;
    } else if (text[i] == '=' && single_byte_at(i)) {
      r.marks.no_equals_sign = false;
      // As the byte-at-a-time path asks it, with the text up to and including this '='.
      if (i > start && (assignment_position(last_read_token) || parser_assign_ok()) &&
          assignment(std::string_view(reinterpret_cast<const char *>(text) + start, i + 1 - start),
                     (parser_state & PS_COMPOUND_ASSIGN) != 0)) {
        // name=( ... ) is a compound assignment.
        if (text[i + 1] == '(')
          return {};
        r.marks.assignment_word = true;
      }
      i++;
    } else {
      r.ok = true;
      r.end = i;
      return r;
    }
  }
}

// The word that begins with first, the byte shell_getc handed out last (a plain one when
// first_plain), when the line holds it whole as plain bytes (and the '$' and '=' that
// read_simple_word_rest takes) ended by a byte that ends words at once (a blank, a newline, most
// operator bytes) and is a character of its own. The reading position is then left on that byte, as
// the byte-at-a-time path leaves it, and end is set to it; otherwise nothing is read. The view is
// into the line.
std::optional<std::string_view> plain_word_on_line(int first, bool first_plain, int &end,
                                                   word_marks &marks) {
  if (eol_ungetc_lookahead || !shell_input_line || shell_input_line_index == 0)
    return std::nullopt;
  const std::string &line = *shell_input_line;
  const auto *text = reinterpret_cast<const unsigned char *>(line.data());
  std::size_t start = shell_input_line_index - 1;
  if (text[start] != first)
    return std::nullopt;
  std::size_t i = start + first_plain;
  while (plain_word_byte(text[i]))
    i++;
  if (text[i] == '$' || text[i] == '=') {
    simple_word_rest rest = read_simple_word_rest(text, start, i);
    if (!rest.ok)
      return std::nullopt;
    i = rest.end;
    marks = rest.marks;
  }
  int c = text[i];
  if (c == '\0' || !sh_syntax_has(c, SYN_BREAK) || !ends_word_at_once(c) || !single_byte_at(i))
    return std::nullopt;
  shell_input_line_index = i;
  end = c;
  return std::string_view(line.data() + start, i - start);
}

// Appends c to the token, with the quoting byte in front of the internal quote bytes.
void store_character(int c) {
  if (c == CTLESC || c == CTLNUL)
    token += CTLESC;
  token += static_cast<char>(c);
}

// Classifies the finished word text, which character (pushed back, or EOF) ended: a number
// before a redirection, a context token, a reserved word, an alias to read instead, or a word
// (an assignment word, a {name} redirection word) whose record goes to yylval.
int classify_word(std::string_view text, int character, word_marks marks);

} // namespace

int read_token_word(int character) {
  if (bool plain = plain_word_byte(character); plain || character == '$' || character == '=') {
    int end;
    word_marks marks{.no_equals_sign = true};
    if (auto text = plain_word_on_line(character, plain, end, marks))
      return classify_word(*text, end, marks);
  }

  if (token.capacity() < 496)
    token.reserve(496);
  token.clear();

  bool dollar_present = false;
  bool quoted = false;
  bool compound_assignment = false;
  // The text up to an '=' read so far is the name of an assignment, and so is the word.
  bool assignment_word = false;
  bool pass_next_character = false;

  for (;;) {
    if (character == EOF)
      break;

    if (pass_next_character) {
      pass_next_character = false;
      token += static_cast<char>(character);
      if (character == '$')
        dollar_present = true;
      goto next_character;
    }

    if (plain_word_byte(character)) {
      // The plain bytes that follow it on the line are taken with it.
      token += static_cast<char>(character);
      token += shell_getc_run([](int c) { return !plain_word_byte(c); });
      if (int next = blank_or_newline_next()) {
        character = next;
        break;
      }
      character = shell_getc(current_delimiter() != '\'');
      continue;
    }

    {
      int cd = current_delimiter();
      bool sb = last_char_single_byte();

      if (character == '\\' && sb) {
        int peek = shell_getc(0);
        if (peek == '\n') {
          character = '\n';
          goto next_character;
        }
        shell_ungetc(peek);
        if (cd == 0 || cd == '`' ||
            (cd == '"' && peek != EOF && sh_syntax_has(peek, SYN_DQUOTE_ESCAPABLE)))
          pass_next_character = true;
        quoted = true;
        goto got_character;
      }

      if (sh_syntax_has(character, SYN_QUOTE_OPEN) && sb) {
        push_delimiter(character);
        auto text = parse_matched_pair(character, character, character,
                                       character == '`' ? PAIR_COMMAND : 0);
        pop_delimiter();
        if (!text)
          return -1;
        token += static_cast<char>(character);
        token += *text;
        quoted = true;
        if (character == '"' && text->find('$') != std::string::npos)
          dollar_present = true;
        goto next_character;
      }

      if (parser_state & PS_REGEXP_WORD) {
        if (character == '|' && sb)
          goto got_character;
        if (character == '(' && sb) {
          push_delimiter(character);
          auto text = parse_matched_pair(cd, '(', ')', 0);
          pop_delimiter();
          if (!text)
            return -1;
          token += '(';
          token += *text;
          dollar_present = false;
          goto next_character;
        }
      }

      if (extended_glob && sb && character != 0 && std::strchr("@*+?!", character)) {
        int peek = shell_getc(1);
        if (peek == '(' && last_char_single_byte()) {
          push_delimiter(peek);
          auto text = parse_matched_pair(cd, '(', ')', 0);
          pop_delimiter();
          if (!text)
            return -1;
          token += static_cast<char>(character);
          token += '(';
          token += *text;
          dollar_present = false;
          goto next_character;
        }
        shell_ungetc(peek);
      }

      if (sb && (character == '$' || character == '<' || character == '>')) {
        int peek = shell_getc(1);
        bool peek_sb = last_char_single_byte();
        if (peek_sb && (peek == '(' || ((peek == '{' || peek == '[') && character == '$'))) {
          std::optional<std::string> text;
          if (peek == '{') {
            text = parse_matched_pair(cd, '{', '}', PAIR_FIRST_CLOSE | PAIR_DOLLAR_BRACE);
          } else if (peek == '(') {
            push_delimiter(peek);
            text = parse_comsub(cd, '(', ')', PAIR_COMMAND);
            pop_delimiter();
          } else {
            text = parse_matched_pair(cd, '[', ']', 0);
          }
          if (!text)
            return -1;
          token += static_cast<char>(character);
          token += static_cast<char>(peek);
          token += *text;
          dollar_present = true;
          goto next_character;
        }
        if (peek_sb && character == '$' && (peek == '\'' || peek == '"')) {
          int first_line = line_number;
          push_delimiter(peek);
          auto text = parse_matched_pair(peek, peek, peek, peek == '\'' ? PAIR_ALLOW_ESCAPE : 0);
          pop_delimiter();
          if (!text)
            return -1;
          int body = static_cast<int>(text->size()) - 1;
          if (peek == '\'') {
            token += sh_single_quote(ansiexpand(*text, 0, body));
          } else {
            std::string translated = localeexpand(*text, 0, body, first_line);
            token += sh_mkdoublequoted(translated, 0);
          }
          quoted = true;
          goto next_character;
        }
        if (peek_sb && character == '$' && peek == '$') {
          token += "$$";
          dollar_present = true;
          goto next_character;
        }
        if (character == '$') {
          // A plain '$': the byte read after it is the word's next one.
          token += '$';
          dollar_present = true;
          character = peek;
          continue;
        }
        shell_ungetc(peek);
        goto word_break_test;
      }

      if (character == '[' && sb &&
          ((!token.empty() && assignment_position(last_read_token) &&
            token_is_ident(token, static_cast<int>(token.size()))) ||
           (token.empty() && (parser_state & PS_COMPOUND_ASSIGN)))) {
        auto text = parse_matched_pair(cd, '[', ']', PAIR_ARRAY_SUBSCRIPT);
        if (!text)
          return -1;
        token += '[';
        token += *text;
        goto next_character;
      }

      if (character == '=' && sb && !token.empty() &&
          (assignment_position(last_read_token) || parser_assign_ok()) &&
          token_is_assignment(token)) {
        assignment_word = true;
        int peek = shell_getc(1);
        if (peek == '(' && last_char_single_byte()) {
          auto list = parse_compound_assignment(nullptr);
          token += "=(";
          if (list)
            token += *list;
          token += ')';
          compound_assignment = true;
          goto next_character;
        }
        // The byte read after the '=' is the word's next one.
        token += '=';
        character = peek;
        continue;
      }

    word_break_test:
      if (sh_syntax_has(character, SYN_BREAK) && last_char_single_byte()) {
        shell_ungetc(character);
        break;
      }
    }

  got_character:
    store_character(character);
    if (character == '$')
      dollar_present = true;

  next_character:
    if (character == '\n' && reading_interactively())
      prompt_again();
    character = shell_getc(current_delimiter() != '\'' && !pass_next_character);
  }

  // The word is complete; character is what ended it (pushed back) or EOF.
  return classify_word(token, character,
                       word_marks{.dollar_present = dollar_present,
                                  .quoted = quoted,
                                  .compound_assignment = compound_assignment,
                                  .assignment_word = assignment_word});
}

namespace {

int classify_word(std::string_view text, int character, word_marks marks) {
  // A word of digits only: every quoted section or substitution stores a byte that is none.
  if ((character == '<' || character == '>' || last_read_token == TOK_DUP_INPUT ||
       last_read_token == TOK_DUP_OUTPUT) &&
      !text.empty() && all_digits(text)) {
    std::intmax_t lvalue;
    if (legal_number(text, &lvalue) && lvalue >= INT32_MIN && lvalue <= INT32_MAX) {
      yylval.number = static_cast<int>(lvalue);
      return TOK_NUMBER;
    }
  }

  int result = special_case_tokens(text);
  if (result >= 0)
    return result;

  if (posixly_correct) {
    result = check_for_reserved_word(text, marks.dollar_present, marks.quoted);
    if (result >= 0)
      return result;
  }

  if (expand_aliases && !marks.quoted) {
    // Pushing the alias text replaces the line that text may lie in: nothing reads it after.
    result = alias_expand_token(text);
    if (result == READ_TOKEN_AGAIN)
      return result;
    parser_state &= ~PS_ALIAS_NEXT;
  }

  if (!posixly_correct) {
    result = check_for_reserved_word(text, marks.dollar_present, marks.quoted);
    if (result >= 0)
      return result;
  }

  auto word = make_bare_word(text);
  if (marks.dollar_present)
    word->flags |= WF_HAS_DOLLAR;
  if (marks.quoted)
    word->flags |= WF_QUOTED;
  if (marks.compound_assignment && !text.empty() && text.back() == ')')
    word->flags |= WF_COMPOUND_ASSIGN;
  // No word without an equals sign is an assignment; one whose name was found an assignment's
  // as its '=' was read needs no second look.
  if (marks.assignment_word || (!marks.no_equals_sign && text.find('=') != std::string_view::npos &&
                                assignment(text, (parser_state & PS_COMPOUND_ASSIGN) != 0))) {
    word->flags |= WF_ASSIGNMENT;
    if (assignment_position(last_read_token) || (parser_state & PS_COMPOUND_ASSIGN))
      word->flags |= WF_NO_SPLIT;
    if (parser_state & PS_COMPOUND_ASSIGN)
      word->flags |= WF_NO_GLOB;
  }

  result = (word->flags & (WF_ASSIGNMENT | WF_NO_SPLIT)) == (WF_ASSIGNMENT | WF_NO_SPLIT)
               ? TOK_ASSIGNMENT_WORD
               : TOK_WORD;

  // An assignment word in command position is never a command's name.
  if (result == TOK_WORD && command_position(last_read_token)) {
    if (text == "eval" || text == "let") {
      parser_state |= PS_ASSIGN_OK;
    } else {
      if (assign_ok_pending)
        settle_assign_ok();
      assign_ok_candidate.assign(text);
      assign_ok_pending = true;
    }
  }

  if (text.size() > 1 && text.front() == '{' && text.back() == '}' &&
      (character == '<' || character == '>')) {
    std::string name(text.substr(1, text.size() - 2));
    if (legal_identifier(name) || valid_array_reference(name)) {
      word->text = name;
      result = TOK_REDIR_VARNAME;
    }
  }

  yylval.word = word.release();

  switch (last_read_token) {
  case TOK_FUNCTION:
    parser_state |= PS_FUNC_BRACE_OK;
    function_dstart = line_number;
    break;
  case TOK_CASE:
  case TOK_SELECT:
  case TOK_FOR:
    if (word_top < 127)
      word_top++;
    word_lineno[word_top] = line_number;
    break;
  default:
    break;
  }

  return result;
}

} // namespace

const char *history_delimiting_chars(std::string_view line) {
  static bool last_was_heredoc = false;

  if (!(parser_state & PS_HEREDOC_BODY))
    last_was_heredoc = false;

  if (dstack.depth() > 0)
    return "\n";

  if (parser_state & PS_HEREDOC_BODY) {
    if (last_was_heredoc) {
      last_was_heredoc = false;
      return "\n";
    }
    return current_command_line_count == 2 ? "\n" : "";
  }

  if (parser_state & PS_COMPOUND_ASSIGN)
    return " ";

  if (token_before_that == ')') {
    if (two_tokens_ago == '(')
      return " ";
    if (parser_state & PS_CASE_STATEMENT)
      return " ";
    return "; ";
  }

  if (token_before_that == TOK_WORD && two_tokens_ago == TOK_FUNCTION)
    return " ";

  if (current_command_line_count > 1 && last_read_token == '\n' &&
      line.find("<<") != std::string_view::npos) {
    last_was_heredoc = true;
    return "\n";
  }

  if (token_before_that == TOK_WORD && two_tokens_ago == TOK_FOR) {
    std::size_t i = shell_input_line_index;
    if (shell_input_line) {
      const std::string &l = *shell_input_line;
      while (i < l.size() && (l[i] == ' ' || l[i] == '\t'))
        i++;
      if (l.compare(i, 2, "in") == 0)
        return " ";
    }
    return ";";
  }

  if (two_tokens_ago == TOK_CASE && token_before_that == TOK_WORD &&
      (parser_state & PS_CASE_STATEMENT))
    return " ";

  static const int no_semi_successors[] = {'\n',
                                           '{',
                                           '(',
                                           ')',
                                           ';',
                                           '&',
                                           '|',
                                           TOK_CASE,
                                           TOK_DO,
                                           TOK_ELSE,
                                           TOK_IF,
                                           TOK_CASE_BREAK,
                                           TOK_CASE_FALLTHROUGH,
                                           TOK_CASE_CONTINUE,
                                           TOK_THEN,
                                           TOK_UNTIL,
                                           TOK_WHILE,
                                           TOK_AND_AND,
                                           TOK_OR_OR,
                                           TOK_IN};
  for (int t : no_semi_successors)
    if (token_before_that == t)
      return " ";

  return "; ";
}
