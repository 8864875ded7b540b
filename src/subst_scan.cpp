// Word expansion: finding the ends of quoted strings and nested constructs without expanding
// anything, cutting text at unquoted delimiters, and telling whether a position is quoted.
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "builtins/common.h"
#include "error.h"
#include "execute_cmd.h"
#include "lib/sh/mbutil.h"
#include "list.h"
#include "make_cmd.h"
#include "parse/parse.h"
#include "shell.h"
#include "shlocale.h"
#include "sig.h"
#include "subst.h"
#include "syntax.h"

// Finds where quoted strings and nested constructs end, with scanners that call one another for
// whatever they meet inside. The extract functions for bracketed constructs take an index just
// after the opener and leave it on the closer, while the skip functions for quotes return the
// index past the closing quote. An index equal to the string's length means the construct was not
// closed. This variable decides what happens then: at zero the error is reported and the command
// abandoned, otherwise the scan just ends at the end of the text. scan_depth bounds the recursion.
int no_longjmp_on_fatal_error = 0;

namespace {

// Nesting of the scanners that call one another ($( ) inside ${ } inside "..."), which input
// decides.
int scan_depth = 0;

// Reports input nested deeper than the scanners follow and abandons the command, unless
// nothing may jump.
void nesting_too_deep() {
  if (no_longjmp_on_fatal_error)
    return;
  last_command_exit_value = 1;
  report_error("maximum nesting level exceeded (%d)", MAX_PARSE_NESTING);
  exp_jump_to_top_level(TL_DROP_COMMAND);
}

// Counts one level of nested scanning for its lifetime. Past the limit the scan is cut short:
// reported and abandoned, or (while nothing may jump) treated as reaching the end of the text.
class [[nodiscard]] scan_level {
public:
  // Counts first and compares afterwards, so exactly MAX_PARSE_NESTING levels are accepted and the
  // next one is refused.
  scan_level() : ok_(++scan_depth <= MAX_PARSE_NESTING) {}
  // A refused level was counted too, so the decrement is unconditional.
  ~scan_level() { --scan_depth; }
  scan_level(const scan_level &) = delete;
  scan_level &operator=(const scan_level &) = delete;
  // False when the limit is passed and the caller must stop at the end of the text.
  bool check() const {
    // The report is made here, not in the constructor, so a scanner has to call check() before it
    // reads any text.
    if (!ok_)
      nesting_too_deep();
    return ok_;
  }

private:
  bool ok_;
};

// Sets no_longjmp_on_fatal_error for its lifetime and puts the previous value back, so that
// a scan nested inside one that must never jump does not switch the jumps back on.
class [[nodiscard]] no_longjmp_scope {
public:
  explicit no_longjmp_scope(bool on) : saved_(no_longjmp_on_fatal_error) {
    // When on is false the flag stays as it was found; it is never cleared here, so an outer
    // scope's ban on jumping holds.
    if (on)
      no_longjmp_on_fatal_error = 1;
  }
  ~no_longjmp_scope() { no_longjmp_on_fatal_error = saved_; }
  no_longjmp_scope(const no_longjmp_scope &) = delete;
  no_longjmp_scope &operator=(const no_longjmp_scope &) = delete;

private:
  int saved_;
};

// The length of the character at s[i] (i < s.size()): one byte in a locale of one-byte
// characters and for the basic set, else what the platform says, an invalid or incomplete
// sequence counting one byte.
inline std::size_t char_len(std::string_view s, std::size_t i, std::mbstate_t &state) {
  if (locale_mb_cur_max == 1 || is_basic(s[i]))
    return 1;
  return mb_char_length(s, i, state);
}

// c is one of the characters of set (a NUL never is).
inline bool in_set(char c, std::string_view set) {
  if (c == '\0' || set.empty())
    return false;
  if (set.size() == 1)
    return c == set[0];
  return mbschr(set, c) != nullptr;
}

// The bounds test is built in, so callers may look one byte ahead from the last character.
inline bool at(std::string_view s, std::size_t i, char c) { return i < s.size() && s[i] == c; }

inline bool starts_at(std::string_view s, std::size_t i, std::string_view text) {
  // An empty text would match everywhere, so it is refused; substr throws for an index beyond the
  // size, hence the check on i.
  return !text.empty() && i <= s.size() && s.substr(i, text.size()) == text;
}

// The escape and backquote states that several scans share: a backslash protects the next
// character, and nothing inside backquotes counts until the closing one.
struct escape_backquote_walk {
  bool pass_next = false;
  bool backquote = false;
  // Steps over the character at i when one of the states takes it; false when none does.
  bool step(std::string_view s, std::size_t &i, std::mbstate_t &state) {
    char c = s[i];
    // The order of the tests matters. The protected character is consumed before anything else,
    // and the backslash is tested before the backquote state, so in `a\`b` the middle backquote
    // does not close the text.
    if (pass_next) {
      pass_next = false;
      i += char_len(s, i, state);
    } else if (c == '\\') {
      pass_next = true;
      i++;
    } else if (backquote) {
      if (c == '`')
        backquote = false;
      i += char_len(s, i, state);
    } else if (c == '`') {
      backquote = true;
      i++;
    } else {
      return false;
    }
    return true;
  }
};

// The index just past the backquoted text that starts at i (just after the opening
// backquote); the length when it is not closed.
std::size_t skip_backquoted(std::string_view s, std::size_t i, int flags) {
  std::size_t si = i;
  string_extract(s, &si, "`", flags | XF_NO_ALLOC);
  // string_extract stops on a backslash that is the last byte, and adding one then gives the
  // length as well, so both unclosed cases return the same value.
  return si < s.size() ? si + 1 : s.size();
}

// The bad-substitution report for a construct without its closer, unless nothing may jump.
void no_closer(std::string_view string, std::string_view closer) {
  if (no_longjmp_on_fatal_error)
    return;
  last_command_exit_value = 1;
  report_error("bad substitution: no closing `%s' in %s", std::string(closer).c_str(),
               std::string(string).c_str());
  exp_jump_to_top_level(TL_DROP_COMMAND);
}

// The parser's reading of a $( ) or <( ) body starting at *pos: the body ends at the `)`
// token that closes it.
std::optional<std::string> parse_command_body(std::string_view string, std::size_t *pos,
                                              int flags) {
  // The ban on jumping is handed to the parser as a flag, since it does its own error handling.
  if (no_longjmp_on_fatal_error)
    flags |= XF_NO_LONGJMP;
  std::size_t start = std::min(*pos, string.size());
  // The parser reads a NUL-terminated buffer of its own.
  std::string body(string.substr(start));
  int ind = 0;
  std::optional<std::string> text = xparse_dolparen(body.data(), body.data(), &ind, flags);
  // The index has to rest on a closing parenthesis; any other outcome is treated as an unclosed
  // body.
  if (ind < 0 || static_cast<std::size_t>(ind) >= body.size() || body[ind] != ')') {
    // The text ended before the closing parenthesis.
    *pos = string.size();
    no_closer(string, ")");
    return std::nullopt;
  }
  *pos = start + static_cast<std::size_t>(ind);
  // With XF_NO_ALLOC success returns nullopt just as failure does, so such callers must compare
  // *pos with the length to tell them apart.
  if (flags & XF_NO_ALLOC)
    return std::nullopt;
  return text;
}

} // namespace

// Reads up to the first character of stop_set that no backslash protects and leaves *pos on it,
// not past it. Quotes have no meaning here.
string_expansion string_extract(std::string_view string, std::size_t *pos,
                                std::string_view stop_set, int flags) {
  std::size_t i = std::min(*pos, string.size());
  std::mbstate_t state{};
  bool found = false;
  while (i < string.size()) {
    char c = string[i];
    if (c == '\\') {
      // A backslash with nothing after it ends the scan where it stands and is not part of the
      // returned text.
      if (i + 1 >= string.size())
        break;
      i++;
      i += char_len(string, i, state);
      continue;
    }
    // For a variable name the whole subscript is stepped over, so a stop character inside the
    // brackets does not end the name. Without a matching bracket the '[' is treated like any other
    // character.
    if (c == '[' && (flags & XF_VARNAME)) {
      std::size_t ni = skipsubscript(string, i, 0);
      if (at(string, ni, ']')) {
        i = ni + 1;
        continue;
      }
    }
    if (in_set(c, stop_set)) {
      found = true;
      break;
    }
    i += char_len(string, i, state);
  }
  // *pos is moved even on this error, to where the scan gave up.
  if ((flags & XF_REQUIRE_MATCH) && !found) {
    *pos = i;
    return {std::nullopt, EXP_ERROR};
  }
  std::size_t start = std::min(*pos, i);
  *pos = i;
  if (flags & XF_NO_ALLOC)
    return {};
  return {std::string(string.substr(start, i - start))};
}

// Reads the inside of a double-quoted string and leaves *pos past the closing quote: from index 0,
// a\"b" gives a"b and *pos 5. With stripdq set a quote does not end the scan; quotes are dropped
// and the whole rest of the string is read.
std::string string_extract_double_quoted(std::string_view string, std::size_t *pos, int stripdq) {
  scan_level level;
  std::size_t i = std::min(*pos, string.size());
  std::string result;
  result.reserve(string.size() - i + 1);
  if (!level.check()) {
    result.append(string.substr(i));
    *pos = string.size();
    return result;
  }
  std::mbstate_t state{};
  bool pass_next = false, backquote = false, dquote = false, stopped = false;
  while (i < string.size()) {
    char c = string[i];
    if (pass_next) {
      pass_next = false;
      // The backslash was held back until its character was known. Without stripdq it is dropped
      // only before a double quote; with stripdq only inside an inner pair of quotes, before a
      // character it cannot escape there.
      if ((stripdq == 0 && c != '"') ||
          (stripdq &&
           (!dquote || (sh_syntaxtab[static_cast<unsigned char>(c)] & SYN_DQUOTE_ESCAPABLE))))
        result += '\\';
      std::size_t n = char_len(string, i, state);
      result.append(string, i, n);
      i += n;
      continue;
    }
    if (c == '\\') {
      pass_next = true;
      i++;
      continue;
    }
    if (backquote) {
      if (c == '`')
        backquote = false;
      std::size_t n = char_len(string, i, state);
      result.append(string, i, n);
      i += n;
      continue;
    }
    if (c == '`') {
      result += c;
      backquote = true;
      i++;
      continue;
    }
    if (c == '$' && (at(string, i + 1, '(') || at(string, i + 1, '{'))) {
      // The construct is scanned only for its end and then copied unchanged, so the inner quotes
      // of a$(echo "b")c do not end the string.
      std::size_t si = i + 2;
      if (string[i + 1] == '(')
        extract_command_subst(string, &si, XF_NO_ALLOC);
      else
        extract_dollar_brace_string(string, &si, QF_DOUBLE_QUOTES, XF_NO_ALLOC);
      if (si >= string.size()) {
        // Not closed (only while nothing may jump): the rest goes as it is.
        result.append(string.substr(i));
        i = string.size();
        break;
      }
      // si rests on the closer, so the copy runs from the '$' through it: for $(x) at index 0, si
      // is 3 and four bytes are copied.
      result.append(string.substr(i, si + 1 - i));
      i = si + 1;
      continue;
    }
    if (c == '"') {
      if (!stripdq) {
        stopped = true;
        break;
      }
      dquote = !dquote;
      i++;
      continue;
    }
    std::size_t n = char_len(string, i, state);
    result.append(string, i, n);
    i += n;
  }
  if (stopped)
    i++;
  *pos = i;
  return result;
}

// Finds the same closing quote as string_extract_double_quoted without building the text, so a
// nesting rule changed in one must change in the other.
std::size_t skip_double_quoted(std::string_view string, std::size_t sind) {
  scan_level level;
  if (!level.check())
    return string.size();
  std::mbstate_t state{};
  escape_backquote_walk walk;
  std::size_t i = std::min(sind, string.size());
  while (i < string.size()) {
    char c = string[i];
    if (walk.step(string, i, state))
      continue;
    if (c == '$' && (at(string, i + 1, '(') || at(string, i + 1, '{'))) {
      std::size_t si = i + 2;
      if (string[i + 1] == '(')
        extract_command_subst(string, &si, XF_NO_ALLOC);
      else
        extract_dollar_brace_string(string, &si, QF_DOUBLE_QUOTES, XF_NO_ALLOC);
      if (si >= string.size())
        return string.size();
      i = si + 1;
    } else if (c == '"') {
      return i + 1;
    } else {
      i += char_len(string, i, state);
    }
  }
  return i;
}

// No character is special before the closing quote, not even a backslash. Stepping by whole
// characters keeps a later byte of a multibyte character from being taken for the quote.
std::string string_extract_single_quoted(std::string_view string, std::size_t *pos) {
  std::size_t start = std::min(*pos, string.size());
  std::size_t i = start;
  std::mbstate_t state{};
  while (i < string.size() && string[i] != '\'')
    i += char_len(string, i, state);
  std::string result(string.substr(start, i - start));
  *pos = i < string.size() ? i + 1 : i;
  return result;
}

std::size_t skip_single_quoted(std::string_view string, std::size_t sind) {
  std::size_t i = std::min(sind, string.size());
  std::mbstate_t state{};
  while (i < string.size() && string[i] != '\'')
    i += char_len(string, i, state);
  // A closing quote in the last byte and a missing one both give the length, so the result cannot
  // tell them apart.
  return i < string.size() ? i + 1 : i;
}

// Reads expanded text up to a stop character. Shell quotes and backslashes mean nothing here; only
// the internal escape byte protects what follows, and it stays in the returned text.
std::string string_extract_verbatim(std::string_view string, std::size_t *pos,
                                    std::string_view stop_set, int flags) {
  if (stop_set == "'") {
    std::string r = string_extract_single_quoted(string, pos);
    // Left on the closing quote rather than past it.
    if (*pos > 0)
      (*pos)--;
    return r;
  }
  std::size_t start = std::min(*pos, string.size());
  std::size_t i = start;
  std::mbstate_t state{};
  // The stop set as wide characters, converted when a multibyte character first needs it.
  std::wstring wide_stops;
  bool wide_done = false;
  while (i < string.size()) {
    char c = string[i];
    if (c == quote_escape_char && !(flags & XF_ESCAPE_IS_IFS)) {
      // This may step one past the end when the escape is the last byte; the clamp after the loop
      // corrects that.
      i += 2;
      continue;
    }
    // Reached only with XF_ESCAPE_IS_IFS set, when the escape may itself separate. Before a quoted
    // null the pair is still kept together, unless XF_NULL_IS_IFS is given.
    if (c == quote_escape_char && at(string, i + 1, quoted_null_char) &&
        !(flags & XF_NULL_IS_IFS)) {
      i += 2;
      continue;
    }
    std::size_t n = char_len(string, i, state);
    // A multibyte character is compared as a whole, since its first byte alone could also begin a
    // different stop character.
    if (n > 1) {
      wchar_t wc;
      std::mbstate_t ps{};
      std::size_t r = std::mbrtowc(&wc, string.data() + i, n, &ps);
      // An invalid or incomplete sequence falls through to the byte comparison below.
      if (r != static_cast<std::size_t>(-1) && r != static_cast<std::size_t>(-2)) {
        if (!wide_done) {
          wide_done = true;
          std::string stops(stop_set);
          std::size_t wn = std::mbstowcs(nullptr, stops.c_str(), 0);
          // If the stop set cannot be converted the wide set stays empty: no multibyte character
          // stops the scan, and the conversion is not tried again.
          if (wn != static_cast<std::size_t>(-1)) {
            wide_stops.resize(wn);
            std::mbstowcs(wide_stops.data(), stops.c_str(), wn);
          }
        }
        if (wc != 0 && wide_stops.find(wc) != std::wstring::npos)
          break;
        i += n;
        continue;
      }
    }
    if (in_set(c, stop_set))
      break;
    i += n;
  }
  i = std::min(i, string.size());
  *pos = i;
  return std::string(string.substr(start, i - start));
}

// A second parenthesis, as in $((1+2)), is matched by counting delimiters instead of by the
// parser. From *pos 2 the inner group ends at index 6 and the outer closer is at 7, so *pos
// becomes 7 and the text is (1+2).
std::optional<std::string> extract_command_subst(std::string_view string, std::size_t *pos,
                                                 int flags) {
  if (at(string, *pos, '('))
    return extract_delimited_string(string, pos, "$(", "(", ")", flags | XF_COMMAND);
  return parse_command_body(string, pos, flags);
}

std::optional<std::string> extract_arithmetic_subst(std::string_view string, std::size_t *pos) {
  return extract_delimited_string(string, pos, "$[", "[", "]", 0);
}

std::optional<std::string> extract_process_subst(std::string_view string, std::string_view,
                                                 std::size_t *pos, int flags) {
  return parse_command_body(string, pos, flags);
}

// Matches a bracketed construct whose opener the caller has already passed and leaves *pos on the
// last byte of the closer. Nested groups, comments, quotes and backquotes are stepped over, so
// closers inside them do not count.
std::optional<std::string> extract_delimited_string(std::string_view string, std::size_t *pos,
                                                    std::string_view opener,
                                                    std::string_view alt_opener,
                                                    std::string_view closer, int flags) {
  scan_level guard;
  std::size_t i = std::min(*pos, string.size());
  if (!guard.check()) {
    *pos = string.size();
    return std::nullopt;
  }
  std::mbstate_t state{};
  // One stands for the opener already read; inner groups are handled by recursion, not by raising
  // this count.
  int level = 1;
  bool pass_next = false, in_comment = false;
  while (level > 0 && i < string.size()) {
    char c = string[i];
    // Until the newline nothing counts in a comment, so an apostrophe or parenthesis there cannot
    // upset the matching.
    if (in_comment) {
      if (c == '\n')
        in_comment = false;
      i += char_len(string, i, state);
      continue;
    }
    if (pass_next) {
      pass_next = false;
      i += char_len(string, i, state);
      continue;
    }
    // A '#' opens a comment only at the start of the string or after a blank or newline; in $# or
    // a#b it is ordinary text.
    if ((flags & XF_COMMAND) && c == '#' &&
        (i == 0 || string[i - 1] == '\n' || string[i - 1] == ' ' || string[i - 1] == '\t')) {
      in_comment = true;
      i++;
      continue;
    }
    if (c == quote_escape_char || c == '\\') {
      pass_next = true;
      i++;
      continue;
    }
    // Must come before the opener test: an opener of "$(" would match here too and bypass the
    // parser's reading of the body.
    if ((flags & XF_COMMAND) && c == '$' && at(string, i + 1, '(')) {
      std::size_t si = i + 2;
      extract_command_subst(string, &si, flags | XF_NO_ALLOC);
      if (si >= string.size()) {
        i = string.size();
        break;
      }
      i = si + 1;
      continue;
    }
    if (starts_at(string, i, opener) || starts_at(string, i, alt_opener)) {
      // A nested group; one opened by the alternative opener counts only that one.
      std::string_view o = starts_at(string, i, opener) ? opener : alt_opener;
      std::size_t si = i + o.size();
      extract_delimited_string(string, &si, o, alt_opener, closer, flags | XF_NO_ALLOC);
      if (si >= string.size()) {
        // Leaving the loop with level still 1 leads to the common handling of a missing closer
        // below.
        i = string.size();
        break;
      }
      i = si + 1;
      continue;
    }
    if (starts_at(string, i, closer)) {
      // Moves to the last byte of the closer, the position that *pos and the length computed at
      // the end rely on.
      i += closer.size() - 1;
      if (--level == 0)
        break;
      // Still nested: the closer's last byte is read as an ordinary character below.
      c = string[i];
    }
    if (c == '`') {
      i = skip_backquoted(string, i + 1, flags);
      continue;
    }
    if (c == '\'') {
      i = skip_single_quoted(string, i + 1);
      continue;
    }
    if (c == '"') {
      i = skip_double_quoted(string, i + 1);
      continue;
    }
    i += char_len(string, i, state);
  }
  if (level > 0) {
    *pos = string.size();
    no_closer(string, closer);
    return std::nullopt;
  }
  std::size_t start = std::min(*pos, i);
  *pos = i;
  if (flags & XF_NO_ALLOC)
    return std::nullopt;
  // i is on the closer's last byte, so a one-byte closer gives i - start and a two-byte closer one
  // less.
  std::size_t len = i - start + 1 - closer.size();
  return std::string(string.substr(start, len));
}

namespace {

// States of the ${ } scan: which part of the expansion is being read.
constexpr int BRACE_SCAN_NAME = 0x01;
constexpr int BRACE_SCAN_OPERATOR = 0x02;
constexpr int BRACE_SCAN_WORD = 0x04;
// Alone among these states, this one makes a single quote act as a quote inside double quotes in
// POSIX mode.
constexpr int BRACE_SCAN_PATTERN = 0x40;
constexpr int BRACE_SCAN_REPLACE = 0x80;

// Any of these met while the name is read ends the name state, and a run of them stays in the
// operator state.
constexpr std::string_view brace_operator_chars = "#%^,~:-=?+/";

} // namespace

// Finds the brace that closes a ${ the caller has already passed, leaving *pos on it. Nested ${
// are counted in this same loop, while $( ), backquotes and quotes are stepped over by their own
// scanners. The state variable tracks the part being read, for the sake of the single-quote rule.
std::optional<std::string> extract_dollar_brace_string(std::string_view string, std::size_t *pos,
                                                       int quoted, int flags) {
  scan_level guard;
  std::size_t i = std::min(*pos, string.size());
  if (!guard.check()) {
    *pos = string.size();
    return std::nullopt;
  }
  const bool in_quotes = (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC)) != 0;
  int dolbrace_state = (flags & XF_BRACE_WORD) ? BRACE_SCAN_WORD : BRACE_SCAN_NAME;
  // Comes second so that it overrides the starting state chosen above.
  if (in_quotes && (flags & XF_OPERATOR_WORD))
    dolbrace_state = BRACE_SCAN_PATTERN;
  std::mbstate_t state{};
  int level = 1;
  bool pass_next = false;
  while (i < string.size()) {
    char c = string[i];
    if (pass_next) {
      pass_next = false;
      i += char_len(string, i, state);
      continue;
    }
    if (c == quote_escape_char || c == '\\') {
      pass_next = true;
      i++;
      continue;
    }
    if (c == '$' && at(string, i + 1, '{')) {
      // Each level is expanded by a recursion of its own later: as deep as the scanners go.
      if (++level > MAX_PARSE_NESTING) {
        *pos = string.size();
        nesting_too_deep();
        return std::nullopt;
      }
      i += 2;
      continue;
    }
    if (c == '}') {
      if (--level == 0)
        break;
      i++;
      continue;
    }
    if (c == '`') {
      i = skip_backquoted(string, i + 1, flags);
      continue;
    }
    if (c == '$' && at(string, i + 1, '(')) {
      std::size_t si = i + 2;
      extract_command_subst(string, &si, flags | XF_NO_ALLOC);
      if (si >= string.size()) {
        i = string.size();
        break;
      }
      i = si + 1;
      continue;
    }
    if (c == '"') {
      i = skip_double_quoted(string, i + 1);
      continue;
    }
    if (c == '\'') {
      // Here a single quote may be plain text. For "${x:-'}'}" the quotes normally hide the first
      // brace and the second one closes; in POSIX mode, with a compatibility level above 42, the
      // first one closes.
      if (posixly_correct && shell_compatibility_level > 42 &&
          dolbrace_state != BRACE_SCAN_PATTERN && in_quotes)
        i += char_len(string, i, state);
      else
        i = skip_single_quoted(string, i + 1);
      continue;
    }
    i += char_len(string, i, state);
    // Bytes read so far including this character, so k > 1 means something came before it. In
    // ${#x} the '#' has k 1 and is taken as a plain operator; in ${x#y} it has k 2 and starts a
    // pattern.
    std::size_t k = i - *pos;
    bool op = brace_operator_chars.find(c) != std::string_view::npos;
    if (dolbrace_state == BRACE_SCAN_NAME) {
      if ((c == '%' || c == '#' || c == '^' || c == ',') && k > 1)
        dolbrace_state = BRACE_SCAN_PATTERN;
      else if (c == '/' && k > 1)
        dolbrace_state = BRACE_SCAN_REPLACE;
      else if (op)
        dolbrace_state = BRACE_SCAN_OPERATOR;
    } else if (dolbrace_state == BRACE_SCAN_OPERATOR && !op) {
      // The first character outside the operator set begins the word. Quotes and nested constructs
      // never get this far and leave the state alone.
      dolbrace_state = BRACE_SCAN_WORD;
    }
  }
  if (level > 0) {
    *pos = string.size();
    no_closer(string, "}");
    return std::nullopt;
  }
  std::size_t start = std::min(*pos, i);
  *pos = i;
  if (flags & XF_NO_ALLOC)
    return std::nullopt;
  return std::string(string.substr(start, i - start));
}

// Unlike the extract functions, start is the index of the opener itself. Returns the index of the
// matching closer, or the length when there is none.
std::size_t skip_matched_pair(std::string_view string, std::size_t start, int open, int close,
                              int) {
  // With jumps off, an unclosed construct inside pushes the nested index to the end, and the
  // caller sees a failed match instead of losing the command.
  no_longjmp_scope nojump(true);
  std::mbstate_t state{};
  int level = 1;
  escape_backquote_walk walk;
  std::size_t i = start + 1;
  while (i < string.size()) {
    char c = string[i];
    if (walk.step(string, i, state))
      continue;
    // When opener and closer are the same character there is no nesting, and the next one closes.
    if (c == open && open != close) {
      level++;
      i++;
    } else if (c == close) {
      if (--level == 0)
        break;
      i++;
    } else if (c == '\'') {
      i = skip_single_quoted(string, i + 1);
    } else if (c == '"') {
      i = skip_double_quoted(string, i + 1);
    } else if (c == '$' && (at(string, i + 1, '(') || at(string, i + 1, '{'))) {
      std::size_t si = i + 2;
      if (si >= string.size())
        return string.size();
      if (string[i + 1] == '(')
        extract_delimited_string(string, &si, "$(", "(", ")", XF_NO_ALLOC | XF_COMMAND);
      else
        extract_dollar_brace_string(string, &si, 0, XF_NO_ALLOC);
      if (si >= string.size())
        return string.size();
      i = si + 1;
    } else {
      i += char_len(string, i, state);
    }
  }
  return std::min(i, string.size());
}

// start must be on the '['. For a[b[1]] and start 1 the result is 6, the outer bracket; callers
// check for a ']' there, since the length is returned when none matches.
std::size_t skipsubscript(std::string_view s, std::size_t start, int flags) {
  return skip_matched_pair(s, start, '[', ']', flags);
}

// Does no scanning: the list is everything up to the last byte, which must be the closing
// parenthesis. For (1 2) with *pos 1 the text is 1 2 and *pos becomes 4. On failure *pos is left
// alone.
std::optional<std::string> extract_array_assignment_list(std::string_view string,
                                                         std::size_t *pos) {
  if (string.empty() || string.back() != ')')
    return std::nullopt;
  std::size_t end = string.size() - 1;
  std::size_t start = std::min(*pos, end);
  *pos = end;
  return std::string(string.substr(start, end - start));
}

// Removes a backslash only before a backquote, a backslash or a dollar sign, so a\$b\c becomes
// a$b\c. The character after a removed backslash is copied untested, which turns each pair of
// backslashes into one.
std::string &de_backslash(std::string &string) {
  std::mbstate_t state{};
  std::size_t j = 0;
  for (std::size_t i = 0; i < string.size();) {
    if (string[i] == '\\' && i + 1 < string.size() &&
        (string[i + 1] == '`' || string[i + 1] == '\\' || string[i + 1] == '$'))
      i++;
    std::size_t n = char_len(string, i, state);
    for (std::size_t k = 0; k < n; k++)
      string[j++] = string[i++];
  }
  string.resize(j);
  return string;
}

// source must not be a view into target, because reserve may move the buffer it points to.
void sub_append_string(std::string_view source, std::string &target) {
  std::size_t n = target.size() + source.size();
  if (n >= target.capacity())
    target.reserve(n + 128 - n % 128);
  target.append(source);
}

// Returns the index of the first delimiter at or after start that is not inside quotes or a nested
// construct, or the length when there is none.
std::size_t skip_to_delim(std::string_view string, std::size_t start, std::string_view delims,
                          int flags) {
  no_longjmp_scope nojump((flags & SKIP_NO_LONGJMP) != 0);
  std::mbstate_t state{};
  escape_backquote_walk walk;
  std::size_t i = std::min(start, string.size());
  const std::size_t end = string.size();
  while (i < end) {
    char c = string[i];
    if (walk.step(string, i, state))
      continue;
    // Tested before quotes are skipped, so a quote listed in delims stops the scan unless
    // SKIP_QUOTES_NOT_DELIMS asks for it to be treated as quoting.
    if (in_set(c, delims) && !((flags & SKIP_QUOTES_NOT_DELIMS) && (c == '\'' || c == '"')))
      break;
    if (c == '\'') {
      i = skip_single_quoted(string, i + 1);
      continue;
    }
    if (c == '"') {
      i = skip_double_quoted(string, i + 1);
      continue;
    }
    if (c == '$' && (at(string, i + 1, '(') || at(string, i + 1, '{'))) {
      std::size_t si = i + 2;
      if (si >= end)
        return end;
      if (string[i + 1] == '(')
        extract_delimited_string(string, &si, "$(", "(", ")", XF_NO_ALLOC | XF_COMMAND);
      else
        extract_dollar_brace_string(string, &si, 0, XF_NO_ALLOC);
      if (si >= end)
        return end;
      i = si + 1;
      continue;
    }
    // A process substitution is passed over whole, even when '<' or '>' matters to the caller; as
    // delimiters they were already caught above.
    if ((c == '<' || c == '>') && at(string, i + 1, '(')) {
      std::size_t si = i + 2;
      if (si >= end)
        return end;
      extract_process_subst(string, string.substr(i, 2), &si, XF_NO_ALLOC);
      if (si >= end)
        return end;
      i = si + 1;
      continue;
    }
    if ((flags & SKIP_EXTGLOB) && extended_glob && std::strchr("?*+!@", c) != nullptr &&
        at(string, i + 1, '(')) {
      std::size_t si = i + 2;
      if (si >= end)
        return end;
      // The opener is built from the character found, so @(a|b) is stepped over as one unit and
      // its '|' does not delimit. Plain parentheses inside are counted through the alternative
      // opener.
      char opener[3] = {c, '(', '\0'};
      extract_delimited_string(string, &si, opener, "(", ")", XF_NO_ALLOC);
      if (si >= end)
        return end;
      i = si + 1;
      continue;
    }
    i += char_len(string, i, state);
  }
  return std::min(i, end);
}

// Returns 1 when a backslash or a quoted string covers the index. In a'b'c indexes 1 to 3 are
// quoted, both quote marks included, and 4 is not. A backslash outside quotes does not count as
// quoted itself, and text after an unclosed quote does.
int char_is_quoted(std::string_view string, int index) {
  if (index < 0)
    return 0;
  no_longjmp_scope nojump(true);
  const std::size_t idx = static_cast<std::size_t>(index);
  std::mbstate_t state{};
  bool pass_next = false;
  std::size_t i = 0;
  while (i <= idx && i < string.size()) {
    char c = string[i];
    if (pass_next) {
      pass_next = false;
      if (i >= idx)
        return 1;
      i += char_len(string, i, state);
    } else if (c == '\\') {
      pass_next = true;
      i++;
    } else if (c == '\'' || c == '"') {
      i = c == '\'' ? skip_single_quoted(string, i + 1) : skip_double_quoted(string, i + 1);
      // The skip jumped over the index, so it lies within the quoted string.
      if (i > idx)
        return 1;
    } else {
      i += char_len(string, i, state);
    }
  }
  return 0;
}

// Tells whether an odd number of unquoted open_text occurrences starts at or before index. An
// index that is itself quoted gives 0, even after an open one.
int unclosed_pair(std::string_view string, int index, std::string_view open_text) {
  if (index < 0 || open_text.empty())
    return 0;
  no_longjmp_scope nojump(true);
  const std::size_t idx = static_cast<std::size_t>(index);
  std::mbstate_t state{};
  bool pass_next = false;
  int openc = 0;
  std::size_t i = 0;
  while (i <= idx && i < string.size()) {
    char c = string[i];
    if (pass_next) {
      pass_next = false;
      if (i >= idx)
        return 0;
      i += char_len(string, i, state);
    } else if (c == '\\') {
      pass_next = true;
      // The opener is tested before the quotes, so it may be a quote character: for a"b with
      // opener " and index 2 the result is 1.
      i++;
    } else if (starts_at(string, i, open_text)) {
      // Opener and closer are the same text, so each occurrence flips the state.
      openc = 1 - openc;
      i += open_text.size();
    } else if (c == '\'' || c == '"') {
      i = c == '\'' ? skip_single_quoted(string, i + 1) : skip_double_quoted(string, i + 1);
      if (i > idx)
        return 0;
    } else {
      i += char_len(string, i, state);
    }
  }
  return openc;
}

namespace {

inline bool is_blank_or_newline(char c) { return c == ' ' || c == '\t' || c == '\n'; }

} // namespace

// Cuts a line into words at unquoted delimiters and finds the word holding the cursor. With
// explicit delimiters, a run of non-blank ones is a word too: ls|wc split at | gives ls, | and wc.
// Without delims IFS is used and delimiters only separate. Words are counted from 1; a line that
// is empty or all blank delimiters returns nullptr with both counts 0.
std::unique_ptr<word_list> split_at_delims(std::string_view string, int length,
                                           std::optional<std::string_view> delims, int cursor,
                                           int flags, int *word_count, int *cursor_word) {
  if (word_count)
    *word_count = 0;
  if (cursor_word)
    *cursor_word = 0;
  if (length < 0 || static_cast<std::size_t>(length) > string.size())
    length = static_cast<int>(string.size());
  string = string.substr(0, static_cast<std::size_t>(length));
  if (string.empty())
    return nullptr;

  const bool ifs_split = !delims.has_value();
  const std::string d(ifs_split ? std::string_view(getifs()) : *delims);
  // The delimiters that are words of their own: those that are not blanks.
  std::string d2;
  // For an IFS split d2 stays empty, which keeps delimiters from becoming words.
  if (!ifs_split) {
    std::mbstate_t state{};
    for (std::size_t i = 0; i < d.size();) {
      std::size_t n = char_len(d, i, state);
      if (d[i] != ' ' && d[i] != '\t')
        d2.append(d, i, n);
      i += n;
    }
  }
  auto in_d = [&](char c) { return in_set(c, d); };

  std::size_t i = 0;
  const std::size_t slength = string.size();
  // Only blanks that are also delimiters are skipped; a leading non-blank delimiter is left for
  // the loop.
  while (i < slength && in_d(string[i]) && is_blank_or_newline(string[i]))
    i++;
  if (i == slength)
    return nullptr;

  std::unique_ptr<word_list> ret;
  int nw = 0, cw = -1;
  std::size_t ts = i, last_te = i;
  for (;;) {
    std::size_t te = skip_to_delim(string, ts, d, flags | SKIP_NO_LONGJMP);
    // An empty span means a delimiter stands at ts. Taking the adjacent ones as well makes && a
    // single word and moves the scan forward.
    if (te == ts && !d2.empty() && in_set(string[ts], d2)) {
      te = ts + 1;
      if (ifs_split) {
        while (te < slength && in_d(string[te]) && is_blank_or_newline(string[te]))
          te++;
      } else {
        while (te < slength && in_set(string[te], d2))
          te++;
      }
    }
    ret = make_word_list(make_word(string.substr(ts, te - ts)), std::move(ret));
    nw++;
    last_te = te;
    // The end is inclusive, so a cursor just after a word belongs to it until the next word starts
    // there and takes over: in ls|wc cursor 2 first picks word 1, then word 2.
    if (cursor >= 0 && static_cast<std::size_t>(cursor) >= ts &&
        static_cast<std::size_t>(cursor) <= te)
      cw = nw;
    if (cursor_word && cw == -1 && cursor >= 0) {
      // A cursor one position before the word is counted as on it. Farther back an empty word is
      // inserted: with a and b separated by three spaces, cursor 2 gives a, an empty word and b,
      // and cw is 2.
      if (static_cast<std::size_t>(cursor) + 1 == ts) {
        cw = nw;
      } else if (static_cast<std::size_t>(cursor) < ts) {
        // The cursor on the blanks before this word: an empty word there holds it.
        std::unique_ptr<word_list> here = std::move(ret);
        std::unique_ptr<word_list> rest = std::move(here->next);
        // The list is still in reverse, so the empty word goes behind the newest one to come
        // before it in the end.
        ret = make_word_list(std::move(here->word), make_word_list(make_word(""), std::move(rest)));
        cw = nw;
        nw++;
      }
    }
    if (te >= slength)
      break;
    i = te;
    // With explicit delimiters only blanks are passed, leaving a non-blank delimiter to start the
    // next word.
    while (i < slength && in_d(string[i]) && (ifs_split || is_blank_or_newline(string[i])))
      i++;
    if (i >= slength)
      break;
    ts = i;
  }

  if (cursor_word && cw == -1 && cursor >= 0 &&
      (cursor >= length || static_cast<std::size_t>(cursor) >= last_te)) {
    // A blank just before the cursor means a new word is being started: "ls " with cursor 3 gains
    // an empty second word. Otherwise the last word is chosen.
    if (cursor > 0 && static_cast<std::size_t>(cursor) <= slength &&
        (string[cursor - 1] == ' ' || string[cursor - 1] == '\t')) {
      ret = make_word_list(make_word(""), std::move(ret));
      nw++;
    }
    cw = nw;
  }
  if (word_count)
    *word_count = nw;
  // A negative cursor leaves -1 here, whereas the early returns leave 0.
  if (cursor_word)
    *cursor_word = cw;
  return list_reverse(std::move(ret));
}
