// Shell pattern matching: "*", "?", bracket expressions, backslash escapes and the extended
// operators ?( *( +( @( !( ), on bytes or, for multibyte text, on wide characters.
#pragma once

#include <cstddef>
#include <cwchar>
#include <string>
#include <string_view>

inline constexpr int PAT_PATHNAME = 0x01;
inline constexpr int PAT_NOESCAPE = 0x02;
inline constexpr int PAT_PERIOD = 0x04;
inline constexpr int PAT_LEADING_DIR = 0x08;
inline constexpr int PAT_CASEFOLD = 0x10;
inline constexpr int PAT_EXTENDED = 0x20;

// The globasciiranges option: range expressions compare character codes instead of collating.
extern int glob_asciirange;

// 0 when `string` matches `pattern`, 1 when it does not or either is null. Text that holds a
// multibyte character is matched in wide form; text that cannot be converted, as bytes.
int strmatch(const char *pattern, const char *string, int flags);
// One pattern matched against many subjects in turn (the names of a directory): what the
// dispatch learns of the pattern alone (its length, whether it holds a multibyte character,
// its wide form) is worked out once, and each match answers as strmatch would, while the
// locale stays the same.
class pattern_matcher {
public:
  pattern_matcher(const char *pattern, int flags);
  // 0 when the subject matches, 1 when it does not.
  int match(std::string_view subject);

private:
  const char *pattern_;
  std::size_t length_;
  int flags_;
  bool multibyte_;
  // The wide form, converted when a subject first needs it.
  bool wide_tried_ = false;
  bool wide_ok_ = false;
  std::wstring wide_;
};

// A pattern of plain characters around at most one "*" ("*.c", "file*", "a*z"), matched by
// comparing its ends with the subject's; the answers are strmatch's under the same flags.
class plain_ends_pattern {
public:
  // False, and the matcher unusable, when the pattern, the flags or the locale need the
  // general matcher: where characters may be longer than one byte, only UTF-8 text has the
  // same answers compared as bytes.
  bool set(std::string_view pattern, int flags);
  // 0 when the subject matches, 1 when it does not.
  int match(std::string_view subject) const;

private:
  std::string_view pattern_;
  int flags_ = 0;
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  bool star_ = false;
};

// A pattern matched against many subjects: by its ends when it is a plain one, else by the
// general matcher, with strmatch's answers either way.
class repeated_matcher {
public:
  repeated_matcher(const char *pattern, int flags)
      : general_(pattern, flags), plain_ends_(plain_.set(pattern, flags)) {}
  int match(std::string_view subject) {
    return plain_ends_ ? plain_.match(subject) : general_.match(subject);
  }

private:
  pattern_matcher general_;
  plain_ends_pattern plain_;
  bool plain_ends_;
};

// The same on wide strings, which the caller has converted.
int wcsmatch(const wchar_t *pattern, const wchar_t *string, int flags);
// The dispatcher behind strmatch: bytes or wide characters.
int xstrmatch(const char *pattern, const char *string, int flags);
// The matchers over whole strings, without the dispatch; 1 for a null argument.
int internal_strmatch(const char *pattern, const char *string, int flags);
int internal_wstrmatch(const wchar_t *pattern, const wchar_t *string, int flags);

// From `string` (just after an extended group's "(" or an alternative's start) up to `end`:
// the position just after the ")" that closes the group or, with delim '|', just after the
// "|" that ends the alternative; `end` when the walk reaches it first; null when the text
// ends (its NUL) first or string == end. Bracket expressions and backslashes are skipped.
const char *glob_patscan(const char *string, const char *end, int delim);
const wchar_t *glob_patscan_wc(const wchar_t *string, const wchar_t *end, int delim);

// Where the bracket expression whose text begins at p (just after its "[") ends as the matcher
// reads it: the position after its closing "]", or null when it is not terminated.
const char *glob_bracket_end(const char *p);
const wchar_t *glob_bracket_end_wc(const wchar_t *p);
