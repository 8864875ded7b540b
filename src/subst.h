// Word expansion: the quoting and scanning helpers that other units use.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A backslash before every character that starts a pattern construct: * ? [ ] \ and !, +
// or @ before "("; multibyte characters are copied whole.
std::string quote_globbing_chars(std::string_view string);

// The index of the ']' that closes the '[' at start (nested brackets, quotes and backslashes
// are skipped), or the length of s when there is none.
std::size_t skipsubscript(std::string_view s, std::size_t start, int flags);

struct shell_variable;
struct word_list;

// Non-zero while the assignments written before a command are performed.
extern int assigning_in_environment;
// Recomputes the word-splitting state from the IFS variable (default " \t\n" when it is null
// or has no value).
void setifs(shell_variable *v);
// The current IFS value, not a copy: " \t\n" when IFS is unset.
const std::string &getifs();
// The text expanded as the right-hand side of an assignment; none for an empty result.
std::optional<std::string> expand_assignment_string_to_string(std::string_view string, int quoted);
// Copies of the positional parameters from $1 on; null when there are none.
std::unique_ptr<word_list> list_rest_of_args();
// Re-reads GLOBIGNORE into the glob ignore list.
void setup_glob_ignore(std::string_view name);

// Quoting contexts passed down the expansion functions.
inline constexpr int QF_DOUBLE_QUOTES = 0x01;
inline constexpr int QF_HERE_DOC = 0x02;
inline constexpr int QF_PATTERN = 0x08;
inline constexpr int QF_DOLLAR_BRACE = 0x80;

// The byte after it is literal; alone, the other stands for a quoted empty string.
inline constexpr char quote_escape_char = '\001';
inline constexpr char quoted_null_char = '\177';

std::string quote_string(std::string_view string);
std::string dequote_string(std::string_view string);
std::string quote_escapes(std::string_view string);
std::string dequote_escapes(std::string_view string);
std::string &remove_quoted_nulls(std::string &string);
word_list *quote_list(word_list *list);
word_list *list_quote_escapes(word_list *list);
std::string string_quote_removal(std::string_view string, int quoted);

// The first character of IFS (a space when IFS is unset); *lenp is 0 when IFS is empty.
std::string ifs_firstchar(int *lenp);

// The text from *pos up to a final `)`, with *pos left on it; none when the text does not end
// in `)`.
std::optional<std::string> extract_array_assignment_list(std::string_view string, std::size_t *pos);

std::optional<std::string> expand_arith_string(std::string_view string, int quoted);
std::unique_ptr<word_list> expand_words_no_vars(const word_list *list);
// The string expanded, split on IFS and dequoted; null for an empty text or result.
std::unique_ptr<word_list> expand_string(std::string_view string, int quoted);
// expand_string's words joined by single blanks; none for an empty result.
std::optional<std::string> expand_string_to_string(std::string_view string, int quoted);

std::string string_list_dollar_star(const word_list *list);
std::string string_list_dollar_at(word_list *list, int quoted);
std::string string_list_pos_params(int which, word_list *list, int quoted);

// A character that starts a pattern construct.
int glob_char_p(std::string_view s);

// The extglob option: extended patterns are recognised.
extern int extended_glob;

// The words joined by single blanks; none for an empty list.
std::optional<std::string> string_list(const word_list *list);
// The words joined by sep; none for an empty list.
std::optional<std::string> string_list_internal(const word_list *list, std::string_view sep);

// The index of the first character at or after start that is one of delims and is neither
// quoted, escaped nor inside a $( ), ${ }, $[ ] or backquoted construct; the length of the
// string when there is none.
std::size_t skip_to_delim(std::string_view string, std::size_t start, std::string_view delims,
                          int flags);
// Removes the quote-escape bytes in place, keeping the byte each one protects.
std::string &remove_quoted_escapes(std::string &string);

// Pattern-substitution flags: the match type in the low two bits, then how to replace and join.
inline constexpr int MF_ANYWHERE = 0;
inline constexpr int MF_AT_START = 1;
inline constexpr int MF_AT_END = 2;
inline constexpr int MF_TYPE_MASK = 0x3;
inline constexpr int MF_GLOBAL = 0x10;
inline constexpr int MF_QUOTED = 0x20;
inline constexpr int MF_STAR_JOIN = 0x40;

// Whether `pattern` matches part of `string` as `type` asks (the leftmost, then longest
// match; the longest prefix; the longest suffix), with the match's offsets.
int match_pattern(std::string_view string, std::string_view pattern, int type, std::size_t *sp,
                  std::size_t *ep);
// `string` with the first (MF_GLOBAL: every) match of `pattern` replaced by `replacement`.
std::string pat_subst(std::string_view string, std::string_view pattern,
                      std::string_view replacement, int mflags);
