// Word expansion: the quoting and scanning helpers that other units use.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "command.h"
#include "parse/parse.h"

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

// How an expansion step ended. An error has been reported when a step fails: EXP_ERROR abandons
// the command ($? 1, TL_DROP_COMMAND), EXP_FATAL stops reading input ($? 1, TL_END_INPUT).
inline constexpr int EXP_OK = 0;
inline constexpr int EXP_ERROR = 1;
inline constexpr int EXP_FATAL = 2;

// The result of an expansion step: the owned value when status is EXP_OK; otherwise only the
// status counts and the value is empty. An empty value is never an error.
template <class T> struct expansion {
  T value{};
  int status = EXP_OK;
  bool failed() const { return status != EXP_OK; }
};

using string_expansion = expansion<std::optional<std::string>>;

inline string_expansion expand_param_error() { return {std::nullopt, EXP_ERROR}; }
inline string_expansion expand_param_fatal() { return {std::nullopt, EXP_FATAL}; }

// The common exit of every expansion error: sets PIPESTATUS, clears the expansion switches
// and jumps to the top level.
[[noreturn]] void exp_jump_to_top_level(int code);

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

std::optional<std::string> expand_arith_string(std::string_view string, int quoted);
std::unique_ptr<word_list> expand_words_no_vars(const word_list *list);

std::string string_list_dollar_star(const word_list *list);
std::string string_list_dollar_at(word_list *list, int quoted);
std::string string_list_pos_params(int which, word_list *list, int quoted);

// The extglob option: extended patterns are recognised.
extern int extended_glob;

// The words joined by single blanks; none for an empty list.
std::optional<std::string> string_list(const word_list *list);
// The words joined by sep; none for an empty list.
std::optional<std::string> string_list_internal(const word_list *list, std::string_view sep);

// Removes the quote-escape bytes in place, keeping the byte each one protects.
std::string &remove_quoted_escapes(std::string &string);

// Scanners and ${ } operators

// Flags of the scanners (XF_NO_ALLOC and XF_NO_LONGJMP come with the parser's).
inline constexpr int XF_VARNAME = 0x002;
inline constexpr int XF_REQUIRE_MATCH = 0x004;
inline constexpr int XF_COMMAND = 0x008;
inline constexpr int XF_ESCAPE_IS_IFS = 0x010;
inline constexpr int XF_NULL_IS_IFS = 0x020;
inline constexpr int XF_OPERATOR_WORD = 0x100;
inline constexpr int XF_BRACE_WORD = 0x200;

// While non-zero, a scanner that finds no closer returns none instead of reporting and jumping.
extern int no_longjmp_on_fatal_error;

// The text from *pos up to the first member of stop_set (*pos left on it); none with
// XF_NO_ALLOC; with XF_REQUIRE_MATCH a missing delimiter is EXP_ERROR (extract_string_error).
string_expansion string_extract(std::string_view string, std::size_t *pos,
                                std::string_view stop_set, int flags);
// From just after a double quote; *pos ends just past the closing one.
std::string string_extract_double_quoted(std::string_view string, std::size_t *pos, int stripdq);
std::size_t skip_double_quoted(std::string_view string, std::size_t sind);
// From just after a single quote; *pos ends just past the closing one.
std::string string_extract_single_quoted(std::string_view string, std::size_t *pos);
std::size_t skip_single_quoted(std::string_view string, std::size_t sind);
// An IFS field: up to the first unprotected member of stop_set, *pos left on it.
std::string string_extract_verbatim(std::string_view string, std::size_t *pos,
                                    std::string_view stop_set, int flags);
// From just after $(; *pos ends on the closing parenthesis.
std::optional<std::string> extract_command_subst(std::string_view string, std::size_t *pos,
                                                 int flags);
// From just after $[; *pos ends on the closing bracket.
std::optional<std::string> extract_arithmetic_subst(std::string_view string, std::size_t *pos);
// From just after <( or >(; *pos ends on the closing parenthesis.
std::optional<std::string> extract_process_subst(std::string_view string, std::string_view starter,
                                                 std::size_t *pos, int flags);
// The text before the closer that matches an opener (nested openers and the alternative
// opener counted, quotes, backquotes and, with XF_COMMAND, comments and $( ) stepped over);
// *pos ends on the closer's last byte.
std::optional<std::string> extract_delimited_string(std::string_view string, std::size_t *pos,
                                                    std::string_view opener,
                                                    std::string_view alt_opener,
                                                    std::string_view closer, int flags);
// From just after ${; *pos ends on the closing brace.
std::optional<std::string> extract_dollar_brace_string(std::string_view string, std::size_t *pos,
                                                       int quoted, int flags);
// The index of the close character matching the open character at start, or the length.
std::size_t skip_matched_pair(std::string_view string, std::size_t start, int open, int close,
                              int flags);
// The index of the ']' that closes the '[' at start, or the length of s when there is none.
std::size_t skipsubscript(std::string_view s, std::size_t start, int flags);
// The text from *pos up to a final `)`, with *pos left on it; none when the text does not end
// in `)`.
std::optional<std::string> extract_array_assignment_list(std::string_view string, std::size_t *pos);
// Drops the backslashes before a backquote, backslash or dollar sign, in place.
std::string &de_backslash(std::string &string);
// Appends source to target, growing target's room in steps of 128 bytes.
void sub_append_string(std::string_view source, std::string &target);

// Flags of skip_to_delim and split_at_delims.
inline constexpr int SKIP_NO_LONGJMP = 0x01;
inline constexpr int SKIP_QUOTES_NOT_DELIMS = 0x04;
inline constexpr int SKIP_EXTGLOB = 0x10;

// The index of the first character at or after start that is one of delims and is neither
// quoted, escaped nor inside a $( ), ${ }, <( ), >( ) or backquoted construct; the length of
// the string when there is none.
std::size_t skip_to_delim(std::string_view string, std::size_t start, std::string_view delims,
                          int flags);
// 1 when the character at index is escaped by a backslash or inside quotes.
int char_is_quoted(std::string_view string, int index);
// 1 when open_text occurs an odd number of times, unquoted, in string up to index.
int unclosed_pair(std::string_view string, int index, std::string_view open_text);
// The words of string[0, length) cut at delims (none: IFS); the number of words and the
// 1-based number of the word holding the cursor (-1: none asked) where given.
std::unique_ptr<word_list> split_at_delims(std::string_view string, int length,
                                           std::optional<std::string_view> delims, int cursor,
                                           int flags, int *word_count, int *cursor_word);

// Pattern-substitution flags: the match type in the low two bits, then how to replace and join.
inline constexpr int MF_ANYWHERE = 0;
inline constexpr int MF_AT_START = 1;
inline constexpr int MF_AT_END = 2;
inline constexpr int MF_TYPE_MASK = 0x3;
inline constexpr int MF_GLOBAL = 0x10;
inline constexpr int MF_QUOTED = 0x20;
inline constexpr int MF_STAR_JOIN = 0x40;

// A character that starts a pattern construct.
int glob_char_p(std::string_view s);
// A backslash before every character that starts a pattern construct: * ? [ ] \ and !, +
// or @ before "("; multibyte characters are copied whole.
std::string quote_globbing_chars(std::string_view string);

// Whether `pattern` matches part of `string` as `type` asks (the leftmost, then longest
// match; the longest prefix; the longest suffix), with the match's offsets.
int match_pattern(std::string_view string, std::string_view pattern, int type, std::size_t *sp,
                  std::size_t *ep);
// `string` with the first (MF_GLOBAL: every) match of `pattern` replaced by `replacement`.
std::string pat_subst(std::string_view string, std::string_view pattern,
                      std::string_view replacement, int mflags);
