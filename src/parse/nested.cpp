// Readers of nested constructs: quoted text, ${ }, $[ ], subscripts and patterns as raw text,
// command and process substitutions (which hold whole commands, with comments, case patterns
// and here-documents), the meaning of "((", and the end of a $( ) found by the real parser.
#include <array>
#include <cstring>
#include <string_view>

#include "builtins/common.h"
#include "builtins/evalstring.h"
#include "error.h"
#include "flags.h"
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
#include "unwind_prot.h"

#include <libintl.h>
// Text is read here after its opening delimiter has been taken, and comes back with the matching
// closer as its last byte. parse_matched_pair and parse_comsub draw bytes from the shared input
// and call each other, through parse_dollar_construct, for what they meet inside. Both count their
// depth in nesting_depth, and a nullopt from an inner reader is passed straight up. parse_dparen
// uses the first reader to tell arithmetic from nested subshells and pushes the text back for the
// second. xparse_dolparen instead runs the real parser over a string, with the parser and input
// state saved around it, and measures where it stopped.
#define _(s) gettext(s)

namespace {

constexpr char CTLESC = '\001';
constexpr char CTLNUL = '\177';

// Bits of tflags, the running state of both readers. parse_matched_pair uses the first four; the
// rest follow reserved words, case commands and here-documents in parse_comsub.
constexpr int SCAN_WAS_DOLLAR = 0x1;
constexpr int SCAN_CHECK_COMMENT = 0x2;
constexpr int SCAN_IN_COMMENT = 0x4;
constexpr int SCAN_PASS_NEXT = 0x8;
constexpr int SCAN_RESERVED_OK = 0x10;
constexpr int SCAN_CHECK_CASE = 0x20;
constexpr int SCAN_IN_CASE = 0x40;
constexpr int SCAN_IN_HEREDOC = 0x80;
constexpr int SCAN_HEREDOC_DELIM = 0x100;
constexpr int SCAN_STRIP_TABS = 0x200;
constexpr int SCAN_IN_WORD = 0x400;

// Values of dolbrace_state, which is 0 outside a ${ }. In ${x:-a} the x leaves it at BRACE_PARAM,
// the : makes it BRACE_OPERATOR, the - keeps it there and the a makes it BRACE_WORD. The two quote
// states are entered straight from BRACE_PARAM by a pattern or case operator and are not left
// again.
constexpr int BRACE_PARAM = 1;
constexpr int BRACE_OPERATOR = 2;
constexpr int BRACE_WORD = 4;
constexpr int BRACE_QUOTE = 0x40;
constexpr int BRACE_QUOTE_PATTERN = 0x80;

bool reading_interactively() {
  return interactive && (yosk_input.kind == IK_EDITOR_STDIN || yosk_input.kind == IK_STREAM);
}

bool is_blank(int c) { return c != EOF && sh_syntax_has(c, SYN_BLANK); }
bool is_break(int c) { return c != EOF && sh_syntax_has(c, SYN_BREAK); }
bool is_meta(int c) { return c != EOF && sh_syntax_has(c, SYN_META); }
bool is_quote(int c) { return c != EOF && sh_syntax_has(c, SYN_QUOTE_OPEN); }

// How deeply the readers are nested inside one another now.
int nesting_depth = 0;

} // namespace

namespace {
// Counts one level of nesting for its lifetime; the constructor reports when the limit is
// passed.
class nesting_level {
public:
  // The depth goes up even when the limit is passed, and the destructor takes it down in both
  // cases, so a refused level leaves the count balanced. A depth equal to MAX_PARSE_NESTING is
  // still accepted.
  nesting_level() : ok_(++nesting_depth <= MAX_PARSE_NESTING) {
    if (!ok_) {
      parser_error(line_number, _("maximum nesting level exceeded (%d)"), MAX_PARSE_NESTING);
      EOF_Reached = 1;
    }
  }
  ~nesting_level() { --nesting_depth; }
  nesting_level(const nesting_level &) = delete;
  nesting_level &operator=(const nesting_level &) = delete;
  bool ok() const { return ok_; }

private:
  bool ok_;
};
void report_unexpected_eof(int start_line, int close) {
  // The line given is the one where the construct began, since at end of input the current line
  // says nothing about which opener was left open.
  parser_error(start_line, _("unexpected EOF while looking for matching `%c'"), close);
  EOF_Reached = 1;
}

// The text of a nested $'...' (its closing quote included), translated.
std::string translate_dollar_single(const std::string &text, bool single_quote_it) {
  // The end index of size() - 1 leaves out the closing quote that the text carries.
  std::string translated = ansiexpand(text, 0, static_cast<int>(text.size()) - 1);
  // Outside double quotes the translated bytes need quotes of their own, or blanks and special
  // characters among them would act as syntax. Inside double quotes, added single quotes would
  // themselves become part of the text.
  if (single_quote_it)
    return sh_single_quote(translated);
  return translated;
}

std::string translate_dollar_double(const std::string &text, int line) {
  std::string translated = localeexpand(text, 0, static_cast<int>(text.size()) - 1, line);
  // The callers cut the opening quote from their buffer and the closing one is dropped above, so a
  // full pair is put back here.
  return sh_mkdoublequoted(translated, 0);
}

// A ${ }, $( ) or $[ ] met inside another construct.
std::optional<std::string> parse_dollar_construct(int ch, int rflags) {
  // A command substitution starts a new quoting context: PAIR_IN_DQUOTE is cleared even when the
  // $( stands inside double quotes, and PAIR_COMMAND turns on the recognition of case commands and
  // comments. The other two kinds keep the surrounding quoting in rflags.
  if (ch == '(')
    return parse_comsub(0, '(', ')', (rflags | PAIR_COMMAND) & ~PAIR_IN_DQUOTE);
  if (ch == '{')
    return parse_matched_pair(0, '{', '}', PAIR_FIRST_CLOSE | PAIR_DOLLAR_BRACE | rflags);
  return parse_matched_pair(0, '[', ']', rflags);
}

// Bytes that may mean something to parse_matched_pair in some construct: the pairs, quoting,
// substitutions, comments, the ends of lines and the internal quoting bytes. Every other byte
// is only stored.
constexpr std::array<bool, 256> pair_special = lexer_special_bytes("\\'\"`$(){}[]#\n");

// The operators that move a ${ } through its parts.
constexpr std::array<bool, 256> brace_operator = [] {
  std::array<bool, 256> t{};
  for (char c : std::string_view("#%^,~:-=?+/"))
    t[static_cast<unsigned char>(c)] = true;
  return t;
}();

} // namespace

std::optional<std::string> parse_matched_pair(int qc, int open, int close, int flags) {
  nesting_level level;
  if (!level.ok())
    return std::nullopt;

  int count = 1;
  int dolbrace_state = (flags & PAIR_DOLLAR_BRACE) ? BRACE_PARAM : 0;
  int tflags = 0;
  if ((flags & PAIR_COMMAND) && qc != '`' && qc != '\'' && qc != '"' && !(flags & PAIR_IN_DQUOTE))
    tflags |= SCAN_CHECK_COMMENT;
  // What the nested readers inherit: only whether they are inside double quotes, either because
  // this construct is a double-quoted string or because it lies within one.
  int rflags = (qc == '"') ? PAIR_IN_DQUOTE : (flags & PAIR_IN_DQUOTE);
  int start_lineno = line_number;
  std::string ret;

  const bool dollar_brace = (flags & PAIR_DOLLAR_BRACE) != 0;
  while (count) {
    // The bytes up to the next one that may mean something are taken from the line at once;
    // each would only be stored, ending a $ before it and the operator of a ${ }.
    if (!(tflags & (SCAN_IN_COMMENT | SCAN_PASS_NEXT))) {
      std::string_view run = shell_getc_run([dollar_brace](unsigned char c) {
        return pair_special[c] || (dollar_brace && brace_operator[c]);
      });
      if (!run.empty()) {
        ret += run;
        if (open != '\'') {
          tflags &= ~SCAN_WAS_DOLLAR;
          if (dolbrace_state == BRACE_OPERATOR)
            dolbrace_state = BRACE_WORD;
        }
      }
    }

    int ch = shell_getc(qc != '\'' && !(tflags & SCAN_PASS_NEXT));
    if (ch == EOF) {
      report_unexpected_eof(start_lineno, close);
      return std::nullopt;
    }
    // This must be asked before another byte is read, as it describes the last one. A byte that is
    // part of a longer character must not be taken for syntax: in Shift_JIS, for example, the
    // second byte of a character can have the value of a backslash.
    bool sb = last_char_single_byte();

    if (ch == '\n' && reading_interactively())
      prompt_again();

    if (tflags & SCAN_IN_COMMENT) {
      ret += static_cast<char>(ch);
      if (ch == '\n')
        tflags &= ~SCAN_IN_COMMENT;
      continue;
    }
    // A # opens a comment only at the start of the text or after a newline or blank, so a#b is
    // plain text. The # itself is stored further down; the comment branch above takes over from
    // the next byte.
    if ((tflags & SCAN_CHECK_COMMENT) && ch == '#' && sb &&
        (ret.empty() || ret.back() == '\n' || is_blank(static_cast<unsigned char>(ret.back()))))
      tflags |= SCAN_IN_COMMENT;

    if (tflags & SCAN_PASS_NEXT) {
      tflags &= ~SCAN_PASS_NEXT;
      // A backslash before a newline joins the lines: the newline is not stored and the backslash,
      // stored one step earlier, is removed, so a, backslash, newline, b gives ab. Single-quoted
      // text keeps both.
      if (qc != '\'' && ch == '\n') {
        if (!ret.empty())
          ret.pop_back();
        continue;
      }
      if (ch == CTLESC)
        ret += CTLESC;
      ret += static_cast<char>(ch);
      continue;
    }

    // These two values double as internal quoting marks, so a literal one gets a CTLESC before it.
    // The exception is single-quoted text read under PS_REPARSE, which is stored as it stands.
    if (ch == CTLESC || ch == CTLNUL) {
      if (!((parser_state & PS_REPARSE) && open == '\''))
        ret += CTLESC;
      ret += static_cast<char>(ch);
      continue;
    }

    // PAIR_FIRST_CLOSE keeps bare openers from counting, but a ${ inside a ${ } still does. For
    // ${a:-${b}} the count starts at 1, goes to 2 at the inner ${, back to 1 at the first } and to
    // 0 at the second.
    if (sb && ch == close)
      count--;
    else if (sb && open != close && (tflags & SCAN_WAS_DOLLAR) && open == '{' && ch == open)
      count++;
    else if (sb && !(flags & PAIR_FIRST_CLOSE) && ch == open)
      count++;
    ret += static_cast<char>(ch);
    if (count == 0)
      break;

    // Nothing else is special in single quotes. With PAIR_ALLOW_ESCAPE, used for $'...', a
    // backslash sets SCAN_PASS_NEXT, so a following quote is stored by the branch above and never
    // reaches the test for the closer.
    if (open == '\'') {
      if ((flags & PAIR_ALLOW_ESCAPE) && ch == '\\' && sb)
        tflags |= SCAN_PASS_NEXT;
      continue;
    }

    if (ch == '\\' && sb)
      tflags |= SCAN_PASS_NEXT;

    if (flags & PAIR_DOLLAR_BRACE) {
      static const char operators[] = "#%^,~:-=?+/";
      // strchr also finds the terminating zero of its string, so a zero byte has to be ruled out
      // first or it would pass for an operator.
      bool is_op = ch != 0 && std::strchr(operators, ch) != nullptr;
      // ret already holds ch, so a size above 1 means that a parameter came before it. In ${x#a}
      // the # makes ret two bytes long and starts a pattern; in ${#x} it is the first byte and
      // counts as a plain operator.
      if (dolbrace_state == BRACE_PARAM && ret.size() > 1 && ch != 0 && std::strchr("%#^,", ch))
        dolbrace_state = BRACE_QUOTE;
      else if (dolbrace_state == BRACE_PARAM && ret.size() > 1 && ch == '/')
        dolbrace_state = BRACE_QUOTE_PATTERN;
      else if (dolbrace_state == BRACE_PARAM && is_op)
        dolbrace_state = BRACE_OPERATOR;
      else if (dolbrace_state == BRACE_OPERATOR && !is_op)
        dolbrace_state = BRACE_WORD;
    }

    // In this mode a single quote within a double-quoted ${ } is an ordinary character, except
    // after the pattern and case operators, where it still quotes.
    if (posixly_correct && shell_compatibility_level > 41 && dolbrace_state != BRACE_QUOTE &&
        dolbrace_state != BRACE_QUOTE_PATTERN && (flags & PAIR_IN_DQUOTE) &&
        (flags & PAIR_DOLLAR_BRACE) && ch == '\'')
      continue;

    if (sb && open != close) {
      if (is_quote(ch)) {
        bool was_dollar = (tflags & SCAN_WAS_DOLLAR) != 0;
        push_delimiter(ch);
        auto nested = parse_matched_pair(
            ch, ch, ch, rflags | (was_dollar && ch == '\'' ? PAIR_ALLOW_ESCAPE : 0));
        // The delimiter is popped before the result is tested, so the stack stays balanced when
        // the nested read fails.
        pop_delimiter();
        if (!nested)
          return std::nullopt;
        if (was_dollar && ch == '\'' && (extended_quote || !(rflags & PAIR_IN_DQUOTE))) {
          // Inside double quotes the translation is normally stored bare. The pattern part of a
          // ${x/...} is the exception at compatibility levels above 42, where quotes keep its
          // characters literal.
          bool quote_it = !(rflags & PAIR_IN_DQUOTE) ||
                          (shell_compatibility_level > 42 &&
                           dolbrace_state == BRACE_QUOTE_PATTERN && (flags & PAIR_DOLLAR_BRACE));
          *nested = translate_dollar_single(*nested, quote_it);
          // Removes the $ and the opening quote already stored, since the translated text replaces
          // the whole construct.
          ret.resize(ret.size() - 2);
        } else if (was_dollar && ch == '"' && (extended_quote || !(rflags & PAIR_IN_DQUOTE))) {
          *nested = translate_dollar_double(*nested, start_lineno);
          ret.resize(ret.size() - 2);
        }
        ret += *nested;
      } else if ((flags & PAIR_ARRAY_SUBSCRIPT) && (tflags & SCAN_WAS_DOLLAR) &&
                 (ch == '(' || ch == '{' || ch == '[')) {
        // The opener was counted above as a nested one, but the nested reader consumes its closer
        // too, so the count is taken back.
        if (open == ch)
          count--;
        auto nested = parse_dollar_construct(ch, rflags);
        if (!nested)
          return std::nullopt;
        ret += *nested;
      }
    } else if (sb && open == '"' && ch == '`') {
      auto nested = parse_matched_pair(0, '`', '`', rflags);
      if (!nested)
        return std::nullopt;
      ret += *nested;
    } else if (sb && open != '`' && (tflags & SCAN_WAS_DOLLAR) &&
               (ch == '(' || ch == '{' || ch == '[')) {
      if (open == ch)
        count--;
      auto nested = parse_dollar_construct(ch, rflags);
      if (!nested)
        return std::nullopt;
      ret += *nested;
    }

    // A second $ in a row clears the flag instead of setting it, so in $$( the parenthesis is not
    // read as the start of a substitution.
    if (ch == '$' && sb && !(tflags & SCAN_WAS_DOLLAR))
      tflags |= SCAN_WAS_DOLLAR;
    else
      tflags &= ~SCAN_WAS_DOLLAR;
  }

  return ret;
}

namespace {

// The line of a here-document body that starts at first, after leading tabs when stripping.
std::size_t body_line_start(const std::string &ret, std::size_t first, int tflags) {
  // The clamp matters because string::compare throws when its position is past the end.
  std::size_t t = first > ret.size() ? ret.size() : first;
  while ((tflags & SCAN_STRIP_TABS) && t < ret.size() && ret[t] == '\t')
    t++;
  return t;
}

} // namespace

std::optional<std::string> parse_comsub(int qc, int open, int close, int flags) {
  nesting_level level;
  if (!level.ok())
    return std::nullopt;

  int peekc = shell_getc(0);
  shell_ungetc(peekc);
  // With a second parenthesis the text is read as plain balanced pairs, without regard to
  // comments, case commands or here-documents. For $((1+2)) the result is (1+2)) because the count
  // goes 1, 2, 1, 0.
  if (peekc == '(')
    return parse_matched_pair(qc, open, close, 0);

  int count = 1;
  int tflags = SCAN_RESERVED_OK;
  if ((flags & PAIR_COMMAND) && qc != '\'' && qc != '"' && !(flags & PAIR_IN_DQUOTE))
    tflags |= SCAN_CHECK_CASE;
  if ((tflags & SCAN_CHECK_CASE) && (!interactive || interactive_comments))
    tflags |= SCAN_CHECK_COMMENT;
  int rflags = flags & PAIR_IN_DQUOTE;

  // heredelim is empty until a delimiter word is complete. lex_firstind is the index in ret where
  // the delimiter word, or later the current body line, begins, and -1 when there is none.
  // lex_rwlen counts the letters of a possible reserved word at the end of ret; lex_wlen counts
  // the characters of the current word after its first, so 0 within a word means its first
  // character.
  std::optional<std::string> heredelim;
  long lex_firstind = -1;
  int lex_rwlen = 0;
  int lex_wlen = 0;
  int start_lineno = line_number;
  std::string ret;
  ret.reserve(64);

  while (count) {
    int ch = shell_getc(qc != '\'' && !(tflags & (SCAN_IN_COMMENT | SCAN_PASS_NEXT)));
    if (ch == EOF) {
      report_unexpected_eof(start_lineno, close);
      return std::nullopt;
    }
    bool sb = last_char_single_byte();

    if (ch == '\n') {
      // The delimiter was finished earlier on this line, as in cat <<EOF | sort, so the body
      // starts only now. The newline is not stored yet, hence the index one past the present end.
      if ((tflags & SCAN_HEREDOC_DELIM) && heredelim) {
        tflags &= ~SCAN_HEREDOC_DELIM;
        tflags |= SCAN_IN_HEREDOC;
        lex_firstind = static_cast<long>(ret.size()) + 1;
      } else if (tflags & SCAN_IN_HEREDOC) {
        std::size_t t = body_line_start(ret, lex_firstind, tflags);
        if (ret.compare(t, heredelim->size(), *heredelim) == 0) {
          tflags &= ~(SCAN_STRIP_TABS | SCAN_IN_HEREDOC);
          heredelim.reset();
          lex_firstind = -1;
        } else {
          lex_firstind = static_cast<long>(ret.size()) + 1;
        }
      }
    }

    if (ch == '\n' && reading_interactively())
      prompt_again();

    // Lets a closer follow the delimiter directly, as in a last line EOF). The body ends only if
    // the line so far, without stripped tabs, is exactly the delimiter; the ) then goes on to the
    // normal handling and can close the substitution.
    if ((tflags & SCAN_IN_HEREDOC) && ch == close && count == 1) {
      std::size_t t = body_line_start(ret, lex_firstind, tflags);
      if (ret.size() - t == heredelim->size() &&
          ret.compare(t, heredelim->size(), *heredelim) == 0) {
        tflags &= ~(SCAN_STRIP_TABS | SCAN_IN_HEREDOC);
        heredelim.reset();
        lex_firstind = -1;
      }
    }

    // Comments and here-document bodies are stored untouched, so quotes and parentheses in them
    // neither open nor close anything.
    if (tflags & (SCAN_IN_COMMENT | SCAN_IN_HEREDOC)) {
      ret += static_cast<char>(ch);
      if ((tflags & SCAN_IN_COMMENT) && ch == '\n')
        tflags &= ~SCAN_IN_COMMENT;
      continue;
    }

    if (tflags & SCAN_PASS_NEXT) {
      tflags &= ~SCAN_PASS_NEXT;
      if (qc != '\'' && ch == '\n') {
        if (!ret.empty())
          ret.pop_back();
        continue;
      }
      if (ch == CTLESC)
        ret += CTLESC;
      ret += static_cast<char>(ch);
      continue;
    }

    if (is_break(ch) && sb) {
      tflags &= ~SCAN_IN_WORD;
    } else if (tflags & SCAN_IN_WORD) {
      lex_wlen++;
    } else {
      tflags |= SCAN_IN_WORD;
      lex_wlen = 0;
    }

    if (is_blank(ch) && sb && !(tflags & SCAN_HEREDOC_DELIM) && lex_rwlen == 0) {
      ret += static_cast<char>(ch);
      continue;
    }

    if (tflags & SCAN_HEREDOC_DELIM) {
      bool brk = is_break(ch) && sb;
      if (lex_firstind == -1 && !brk) {
        lex_firstind = static_cast<long>(ret.size());
      } else if (lex_firstind >= 0 && brk) {
        // Quotes are removed so that a word written as 'EOF' matches a body line EOF. Once set,
        // the delimiter is not replaced by later words on the same line.
        if (!heredelim)
          heredelim = string_quote_removal(ret.substr(lex_firstind), 0);
        if (ch == '\n') {
          tflags |= SCAN_IN_HEREDOC;
          tflags &= ~SCAN_HEREDOC_DELIM;
          lex_firstind = static_cast<long>(ret.size()) + 1;
        } else {
          lex_firstind = -1;
        }
      }
    }

    // An ordinary word has been passed, so a separator here ends the command and a reserved word
    // may follow. A doubled &, | or ; is taken as a unit; otherwise the peeked character goes
    // back.
    if (!(tflags & SCAN_RESERVED_OK) && (tflags & SCAN_CHECK_CASE) && !(tflags & SCAN_IN_COMMENT) &&
        sb && (is_meta(ch) || ch == '\n')) {
      ret += static_cast<char>(ch);
      int peek = shell_getc(1);
      if (ch == peek && (ch == '&' || ch == '|' || ch == ';')) {
        ret += static_cast<char>(peek);
        tflags |= SCAN_RESERVED_OK;
        lex_rwlen = 0;
        continue;
      }
      if (ch == '\n' || ch == ';' || ch == '&' || ch == '|') {
        shell_ungetc(peek);
        tflags |= SCAN_RESERVED_OK;
        lex_rwlen = 0;
        continue;
      }
      // The character was no separator, so it is taken out again and the code below handles and
      // stores it as usual.
      ret.pop_back();
      shell_ungetc(peek);
    }

    if (tflags & SCAN_RESERVED_OK) {
      bool brk = is_break(ch) && sb;
      // A command ends here, so a reserved word may start the next one.
      bool ends_command = sb && (ch == '\n' || ch == ';' || ch == '&' || ch == '|');
      // This view points into ret and is valid only until ret changes; the branch that appends a
      // letter leaves the loop pass at once.
      std::string_view word = std::string_view(ret).substr(ret.size() - lex_rwlen);
      // Reserved words after which another command, and so another reserved word, may follow.
      bool leads_command = !(tflags & SCAN_IN_CASE) && (ch == ' ' || ch == '\t' || ch == '\n') &&
                           (word == "do" || word == "if" || word == "then" || word == "else" ||
                            word == "elif" || word == "while" || word == "until");
      if (ch >= 'a' && ch <= 'z') {
        ret += static_cast<char>(ch);
        lex_rwlen++;
        continue;
      } else if (lex_rwlen == 4 && brk) {
        // While SCAN_IN_CASE is set, a ) ends a pattern and is not counted. In $(case x in a) b;;
        // esac) the first ) is therefore only stored. The last one ends the word esac, which
        // clears the flag here, and so closes the substitution further down; this test has to come
        // before the count.
        if (word == "case")
          tflags |= SCAN_IN_CASE;
        else if (word == "esac")
          tflags &= ~SCAN_IN_CASE;
        if ((ends_command && word != "case") || leads_command)
          lex_rwlen = 0;
        else
          tflags &= ~SCAN_RESERVED_OK;
      } else if ((tflags & SCAN_CHECK_COMMENT) && ch == '#' &&
                 (lex_rwlen == 0 || ((tflags & SCAN_IN_WORD) && lex_wlen == 0))) {
        // A comment may start here; it leaves the flag alone.
      } else if (leads_command) {
        lex_rwlen = 0;
      } else if (lex_rwlen == 0 && sb && !(tflags & SCAN_IN_CASE) && (ch == '{' || ch == '!')) {
        // A group or a negation: a command, perhaps a reserved word, follows.
      } else if ((tflags & SCAN_IN_CASE) && ch != '\n') {
        tflags &= ~SCAN_RESERVED_OK;
      } else if (!brk) {
        tflags &= ~SCAN_RESERVED_OK;
      } else if (ends_command) {
        lex_rwlen = 0;
      }
    }

    if (!(tflags & SCAN_IN_COMMENT) && (tflags & SCAN_CHECK_CASE) && ch == '<' && sb) {
      ret += static_cast<char>(ch);
      int peek = shell_getc(1);
      if (peek == EOF) {
        report_unexpected_eof(start_lineno, close);
        return std::nullopt;
      }
      if (peek == ch) {
        ret += static_cast<char>(peek);
        peek = shell_getc(1);
        if (peek == EOF) {
          report_unexpected_eof(start_lineno, close);
          return std::nullopt;
        }
        if (peek == '-') {
          ret += static_cast<char>(peek);
          tflags |= SCAN_STRIP_TABS;
        } else {
          shell_ungetc(peek);
        }
        // A third < makes this a here-string, which has no body, so no delimiter is looked for. It
        // was given back above and is read again in the next pass.
        if (peek != '<') {
          tflags |= SCAN_HEREDOC_DELIM;
          lex_firstind = -1;
        }
        continue;
      }
      // The < is already stored, so the pass continues with the character after it, and its
      // single-byte state must be fetched anew.
      ch = peek;
      sb = last_char_single_byte();
    } else if ((tflags & SCAN_CHECK_COMMENT) && !(tflags & SCAN_IN_COMMENT) && ch == '#' && sb &&
               (((tflags & SCAN_RESERVED_OK) && lex_rwlen == 0) ||
                ((tflags & SCAN_IN_WORD) && lex_wlen == 0))) {
      tflags |= SCAN_IN_COMMENT;
    }

    if (ch == CTLESC || ch == CTLNUL) {
      ret += CTLESC;
      ret += static_cast<char>(ch);
      continue;
    }
    if (sb && ch == close && !(tflags & SCAN_IN_CASE))
      count--;
    else if (sb && !(flags & PAIR_FIRST_CLOSE) && !(tflags & SCAN_IN_CASE) && ch == open)
      count++;

    ret += static_cast<char>(ch);
    if (count == 0)
      break;

    if (ch == '\\' && sb)
      tflags |= SCAN_PASS_NEXT;

    if (sb && is_quote(ch)) {
      bool was_dollar = (tflags & SCAN_WAS_DOLLAR) != 0;
      push_delimiter(ch);
      auto nested = parse_matched_pair(ch, ch, ch,
                                       rflags | (was_dollar && ch == '\'' ? PAIR_ALLOW_ESCAPE : 0));
      pop_delimiter();
      if (!nested)
        return std::nullopt;
      if (was_dollar && ch == '\'' && (extended_quote || !(rflags & PAIR_IN_DQUOTE))) {
        *nested = translate_dollar_single(*nested, !(rflags & PAIR_IN_DQUOTE));
        ret.resize(ret.size() - 2);
      } else if (was_dollar && ch == '"' && (extended_quote || !(rflags & PAIR_IN_DQUOTE))) {
        *nested = translate_dollar_double(*nested, start_lineno);
        ret.resize(ret.size() - 2);
      }
      ret += *nested;
    } else if (sb && (tflags & SCAN_WAS_DOLLAR) && (ch == '(' || ch == '{' || ch == '[')) {
      // The ( was counted just above unless a case command is open; only then is there something
      // to take back before the nested reader consumes the matching closer.
      if (!(tflags & SCAN_IN_CASE) && open == ch)
        count--;
      auto nested = parse_dollar_construct(ch, rflags);
      if (!nested)
        return std::nullopt;
      ret += *nested;
    }

    if (ch == '$' && sb && !(tflags & SCAN_WAS_DOLLAR))
      tflags |= SCAN_WAS_DOLLAR;
    else
      tflags &= ~SCAN_WAS_DOLLAR;
  }

  return ret;
}

// Called after both opening parentheses are taken. Returns 1 with the bare expression when )) ends
// it, 0 with the text to be read again as commands, and -1 when the input ran out. For ((a) | b)
// the inner read gives a, the next character is a blank, and text becomes (a) followed by that
// blank.
int parse_arith_cmd(std::string &text) {
  auto inner = parse_matched_pair(0, '(', ')', 0);
  if (!inner)
    return -1;
  inner->pop_back();
  int c = shell_getc(0);
  if (c == ')') {
    text = std::move(*inner);
    return 1;
  }
  text.assign(1, '(');
  text.append(*inner);
  text.push_back(')');
  // At end of input there is no character to give back with the text.
  if (c != EOF)
    text += static_cast<char>(c);
  return 0;
}

// Returns a token when the (( is arithmetic, c when it opens nested subshells, -1 on failure and
// -2 when neither for nor a command position allows it. After for, only arithmetic is accepted.
int parse_dparen(int c) {
  if (last_read_token == TOK_FOR) {
    arith_for_lineno = line_number;
    std::string text;
    if (parse_arith_cmd(text) == 1) {
      yylval.words = make_word_list(make_bare_word(text), nullptr).release();
      return TOK_ARITH_FOR_EXPRS;
    }
    return -1;
  }

  if (reserved_word_acceptable(last_read_token)) {
    std::string text;
    int kind = parse_arith_cmd(text);
    if (kind == 1) {
      auto word = make_bare_word(text);
      word->flags = WF_QUOTED | WF_NO_SPLIT | WF_NO_GLOB | WF_AS_DQUOTED;
      yylval.words = make_word_list(std::move(word), nullptr).release();
      return TOK_ARITH_COMMAND;
    }
    if (kind == 0) {
      // The text read too far is put back in front of the rest of the input, and c is returned as
      // the outer parenthesis. The flag must be set right after the push, while the new entry is
      // the head of the list.
      push_string(std::move(text), 0, nullptr);
      pushed_string_list->flags = SS_DPAREN;
      if (!(parser_state & PS_CASE_PATTERN))
        parser_state |= PS_SUBSHELL;
      return c;
    }
    return -1;
  }

  return -2;
}

std::optional<std::string> xparse_dolparen(const char *base, char *string, int *indp, int flags) {
  parser_state_rec ps;
  input_line_state ls;
  int orig_eof_token = shell_eof_token;
  save_parser_state(&ps);
  save_input_line_state(&ls);

  // Whatever way the nested parse ends, the caller's parse continues where it was.
  struct restore_guard {
    parser_state_rec &ps;
    input_line_state &ls;
    int eof_token;
    ~restore_guard() {
      shell_eof_token = eof_token;
      restore_parser_state(&ps);
      reset_parser();
      restore_input_line_state(&ls);
      if (interactive)
        token_to_read = 0;
    }
  };

  const char *ep = string;
  {
    // The guard lives only in this block, so the caller's state is back before the result is
    // computed. ep carries the stopping place out of it.
    restore_guard guard{ps, ls, orig_eof_token};
    parser_state |= PS_COMMAND_SUBST | PS_EOF_TOKEN;
    shell_eof_token = ')';
    int sflags = PE_NONINTERACTIVE | PE_NO_HISTORY | PE_NO_FREE;
    if (flags & XF_NO_LONGJMP)
      sflags |= PE_NO_LONGJMP;
    char *end = string;
    parse_string(string, "command substitution", sflags, &end);
    ep = end;
  }

  if (ep > string && ep[-1] != ')') {
    while (ep > string && ep[-1] == '\n')
      ep--;
  }

  *indp = static_cast<int>(ep - base) - 1;
  // Here nullopt is no failure: the caller wants only the index stored through indp.
  if (flags & XF_NO_ALLOC)
    return std::nullopt;
  // With base $(ls)x, string points at the l and ep just past the ), so *indp is 4, the index of
  // the ), and n is 2, giving ls. For $() n is 0 and the result is an empty string.
  long n = static_cast<long>(ep - string) - 1;
  if (n <= 0)
    return std::string();
  return std::string(string, n);
}
