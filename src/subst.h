// Word expansion: the word-list driver, the per-word engine, parameter expansion, the internal
// quoting bytes, word splitting on IFS, command substitution, assignment words, the positional
// parameters and the string entry points; the scanners and ${ } operators follow at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "parse/parse.h"

struct shell_variable;

// Quoting contexts passed down the expansion functions.
inline constexpr int QF_DOUBLE_QUOTES = 0x01;
inline constexpr int QF_HERE_DOC = 0x02;
inline constexpr int QF_PATTERN = 0x08;
inline constexpr int QF_DOLLAR_BRACE = 0x80;

// The byte after it is literal; alone, the other stands for a quoted empty string.
inline constexpr char quote_escape_char = '\001';
inline constexpr char quoted_null_char = '\177';

// Whether the text holds the byte a or the byte b. Every word and value is asked, so the bytes
// are tested eight at a time: a byte equal to c is a zero byte of w ^ (c * ones).
// The last bytes are read as one word that may overlap the one before.
inline bool has_either_byte(std::string_view s, char a, char b) {
  constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  const std::uint64_t wa = ones * static_cast<unsigned char>(a);
  const std::uint64_t wb = ones * static_cast<unsigned char>(b);
  auto hit = [&](const char *p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t x = w ^ wa, y = w ^ wb;
    return ((((x - ones) & ~x) | ((y - ones) & ~y)) & highs) != 0;
  };
  const char *p = s.data();
  std::size_t n = s.size();
  if (n >= 8) {
    for (; n > 8; p += 8, n -= 8)
      if (hit(p))
        return true;
    return hit(p + n - 8);
  }
  for (; n > 0; p++, n--)
    if (*p == a || *p == b)
      return true;
  return false;
}

// Whether the text holds one of the internal quoting bytes.
inline bool has_quoting_bytes(std::string_view s) {
  return has_either_byte(s, quote_escape_char, quoted_null_char);
}

// A new word of the given text and flags.
inline std::unique_ptr<word_desc> new_word(std::string text, int flags) {
  return std::unique_ptr<word_desc>(new word_desc{std::move(text), flags});
}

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

// What parameter expansion hands back: the text (with its internal quoting; none when there
// is nothing to add, or from the lookup functions when the parameter is unset) and word flags.
struct param_word {
  std::optional<std::string> text;
  int flags = 0;
};

using word_list_expansion = expansion<std::unique_ptr<word_list>>;
using param_expansion = expansion<param_word>;
using string_expansion = expansion<std::optional<std::string>>;

// The distinguished results of the engine (expand_word_*), of parameter expansion
// (expand_wdesc_*) and of the lookups and ${ } operators (expand_param_*).
inline word_list_expansion expand_word_error() { return {nullptr, EXP_ERROR}; }
inline word_list_expansion expand_word_fatal() { return {nullptr, EXP_FATAL}; }
inline param_expansion expand_wdesc_error() { return {{}, EXP_ERROR}; }
inline param_expansion expand_wdesc_fatal() { return {{}, EXP_FATAL}; }
inline string_expansion expand_param_error() { return {std::nullopt, EXP_ERROR}; }
inline string_expansion expand_param_fatal() { return {std::nullopt, EXP_FATAL}; }

// ---- The word-list driver and the per-word engine.

// Stages of expand_word_list_internal.
inline constexpr int EXP_ASSIGNMENTS = 0x01;
inline constexpr int EXP_BRACES = 0x02;
inline constexpr int EXP_RESERVED_4 = 0x04;
inline constexpr int EXP_RESERVED_8 = 0x08;
inline constexpr int EXP_PATHNAMES = 0x10;
inline constexpr int EXP_ALL = 0x1f;
inline constexpr int EXP_VARASSIGN = 0x1e;
inline constexpr int EXP_SHELLEXP = 0x0e;

// The assignment words set aside from the command being expanded; null between commands.
extern std::unique_ptr<word_list> subst_assign_varlist;
// The copied words being expanded; read only by command substitution, stale afterwards.
extern const word_list *garglist;
// Assignments that failed to go into the temporary environment in the last expansion.
extern int tempenv_assign_error;
// Non-zero while the assignments written before a command are performed.
extern int assigning_in_environment;
// Set while a single-word entry point runs: an unquoted $* is joined instead of split.
extern int expand_no_split_dollar_star;

// The words of a simple command expanded, assignments performed; null when nothing is left.
std::unique_ptr<word_list> expand_words(const word_list *list);
// The same with NAME=value words taken as ordinary words.
std::unique_ptr<word_list> expand_words_no_vars(const word_list *list);
// Without assignments and without pathname expansion (quotes are still removed).
std::unique_ptr<word_list> expand_words_shellexp(const word_list *list);
std::unique_ptr<word_list> expand_word_list_internal(const word_list *list, int eflags);
// One word for a case subject: quotes removed, normally one word (the caller joins more).
std::unique_ptr<word_list> expand_word_unsplit(word_desc *word, int quoted);
// One word for a case pattern, its internal quoting kept.
std::unique_ptr<word_list> expand_word_leave_quoted(word_desc *word, int quoted);
// The common exit of every expansion error: sets PIPESTATUS, clears the expansion switches
// and jumps to the top level.
[[noreturn]] void exp_jump_to_top_level(int code);

// The engine: one word expanded (no splitting of results, no quote removal), or one of the
// error kinds. isexp is non-zero for the word of a ${ } operator.
word_list_expansion expand_word_internal(const word_desc *word, int quoted, int isexp,
                                         int *contains_dollar_at, int *expanded_something);
// The value of a word that is exactly "$name" or "${name}" (with unquoted_too also $name and
// ${name}) for a set variable, or the same with a digit for a set positional parameter (whose
// value, unquoted, holds no internal quoting bytes): the whole expansion of such a word once
// its quotes are removed, found without the engine. Null for any other word. Not a copy.
const std::string *simple_variable_value(std::string_view text, bool unquoted_too);
// Whether the engine would do more with the text of an operator's word than copy it: it holds
// an internal quoting byte, a quote, a backslash, a $ or backquote, a tilde, < or >.
bool has_special_word_bytes(std::string_view text);
// The engine with errors turned into jumps to the top level.
std::unique_ptr<word_list> call_expand_word_internal(const word_desc *word, int quoted, int isexp,
                                                     int *contains_dollar_at,
                                                     int *expanded_something);

// ---- Parameter expansion.

// Flags of parameter expansion.
inline constexpr int PX_NO_COMSUB = 0x1;
inline constexpr int PX_IGNORE_UNBOUND = 0x2;
inline constexpr int PX_NO_SPLIT_EXCEPT_AT = 0x4;
inline constexpr int PX_ASSIGN_RHS = 0x8;

// What follows a $ at string[*sindex]; *sindex ends just past the expansion.
param_expansion param_expand(std::string_view string, std::size_t *sindex, int quoted,
                             int *expanded_something, int *contains_dollar_at,
                             int *quoted_dollar_at_p, int *had_quoted_null_p, int pflags);
// The ${ } at string[*sindex] (on its $); *sindex ends just past the closing brace.
param_expansion parameter_brace_expand(std::string_view string, std::size_t *sindex, int quoted,
                                       int pflags, int *quoted_dollar_atp, int *contains_dollar_at);

// The value of a word that is exactly one $(( )) whose expression needs no scanning beyond
// its parentheses, evaluated; none for any other word. An error jumps as the engine's do.
std::optional<std::string> whole_arith_word_value(std::string_view text);

// Appends what the engine makes of $name (a name of ASCII letters, digits and underscores, or
// one digit): inside double quotes its value as quote removal gives it back, outside them its
// value with the internal quoting bytes protected; nothing for an unset parameter, which set -u
// must not be on for. An error jumps as the engine's do.
void append_parameter(std::string_view name, bool quoted, std::string &out);

// ---- Parameter lookup, indirection and the default-value operators.

// Kinds of value get_var_and_type finds.
inline constexpr int VK_SCALAR = 0;
inline constexpr int VK_POSITIONAL = 1;
inline constexpr int VK_ARRAY = 2;
inline constexpr int VK_ELEMENT = 3;
inline constexpr int VK_STAR = 0x80;

// The array index meaning "no index".
inline constexpr std::int64_t no_array_index = INT64_MIN;

int valid_brace_expansion_word(std::string_view name, int var_is_special);
int chk_atstar(std::optional<std::string_view> name, int quoted, int *quoted_dollar_atp,
               int *contains_dollar_at);
// The value of name, requoted for the context; the text is none when the parameter is unset.
// *indp (when given) receives the index of a single indexed-array element.
param_expansion parameter_brace_expand_word(std::string_view name, int var_is_special, int quoted,
                                            int pflags, std::int64_t *indp);
std::optional<std::string> parameter_brace_find_indir(std::string_view name, int var_is_special,
                                                      int quoted, int find_nameref);
param_expansion parameter_brace_expand_indir(std::string_view name, int var_is_special, int quoted,
                                             int *quoted_dollar_atp, int *contains_dollar_at);
// The word of ${name-word}, ${name=word} (which also assigns) and ${name+word}.
param_expansion parameter_brace_expand_rhs(std::string_view name, std::string_view value, int op,
                                           int quoted, int pflags, int *qdollaratp,
                                           int *hasdollarat);
// Reports ${name?word}.
void parameter_brace_expand_error(std::string_view name, std::optional<std::string_view> value);

// A parameter as the pattern, substring and case operators work on it. Every kind but
// VK_ARRAY carries its own copy of the value, so that an operator whose words change the
// variable never reads freed text; for VK_ARRAY the operator takes the array from var after
// expanding its own words.
struct var_and_type {
  int kind = VK_SCALAR;
  shell_variable *var = nullptr;
  std::optional<std::string> value;
};
var_and_type get_var_and_type(std::string_view varname, std::optional<std::string_view> value,
                              std::int64_t ind, int quoted, int flags);

// ---- Internal quoting and quote removal.

std::string quote_string(std::string_view string);
std::string dequote_string(std::string_view string);
std::string quote_escapes(std::string_view string);
std::string dequote_escapes(std::string_view string);
// Removes the protecting bytes the lexer puts before literal internal bytes, in place: every
// escape byte goes, the byte after it stays.
std::string &remove_quoted_escapes(std::string &string);
std::string &remove_quoted_nulls(std::string &string);
std::string make_quoted_char(int c);
word_list *quote_list(word_list *list);
word_list *dequote_list(word_list *list);
word_list *list_quote_escapes(word_list *list);
word_list *word_list_remove_quoted_nulls(word_list *list);
std::string string_quote_removal(std::string_view string, int quoted);
// The length in bytes of the character at s[i] (i < s.size()): a whole multibyte character
// where the locale has them; state carries the conversion across one scan.
std::size_t subst_char_length(std::string_view s, std::size_t i, std::mbstate_t &state);
// The word's text with its internal quoting bytes shown: ^A for the escape, ^? for the quoted
// null, so that tests can compare expanded text as one string.
std::string dump_word(std::string_view text);

// ---- Word splitting and IFS.

// The IFS state, recomputed by setifs whenever IFS changes.
// The IFS variable, null when unset.
extern shell_variable *ifs_var;
// Its value; " \t\n" when IFS is unset or has no value.
extern std::string ifs_value;
// IFS exists.
extern int ifs_is_set;
// IFS exists and is empty.
extern int ifs_is_null;
// 1 for every byte value in ifs_value.
extern unsigned char ifs_cmap[256];
// The first character of ifs_value (a whole multibyte character), NUL-terminated.
extern char ifs_firstc[16];
// Its length in bytes; 1 for a one-byte or empty first character.
extern std::size_t ifs_firstc_len;

void setifs(shell_variable *v);
// The current IFS value, not a copy: " \t\n" when IFS is unset.
const std::string &getifs();
// The first character of IFS (a space when IFS is unset); *lenp is 0 when IFS is empty.
std::string ifs_firstchar(int *lenp);
// The fields of string split at separators; null for empty text or separators only.
std::unique_ptr<word_list> list_string(std::string_view string, std::string_view separators,
                                       int quoted);
std::unique_ptr<word_list> word_split(const word_desc *w, std::string_view ifs_chars);
// The fields of every word of the list, in order; the words that are one field as they stand
// are kept as they are.
std::unique_ptr<word_list> word_list_split(std::unique_ptr<word_list> list);
// The next field of *string for read, its internal quoting kept; none at the end. *string
// moves past the field and its separators.
std::optional<std::string> get_word_from_string(std::string_view *string,
                                                std::string_view separators, std::size_t *endptr);
std::string &strip_trailing_ifs_whitespace(std::string &string, std::string_view separators,
                                           int saw_escape);

// ---- Joining word lists, and the positional parameters.

// The words joined by single blanks; none for an empty list.
std::optional<std::string> string_list(const word_list *list);
// The words joined by sep; none for an empty list.
std::optional<std::string> string_list_internal(const word_list *list, std::string_view sep);
std::string string_list_dollar_star(const word_list *list);
std::string string_list_dollar_at(word_list *list, int quoted);
std::string string_list_pos_params(int which, word_list *list, int quoted);
// Counts the changes of the positional parameters ($1 on), so that a copy of them can tell
// that it is still current. Every function that changes them calls positional_parameters_changed.
extern unsigned long positional_parameters_generation;
inline void positional_parameters_changed() { positional_parameters_generation++; }
// Copies of the positional parameters from $1 on; null when there are none.
std::unique_ptr<word_list> list_rest_of_args();
int number_of_args();
std::optional<std::string> get_dollar_var_value(std::int64_t ind);
// Positions start to end - 1 joined as string[0] ('@' or '*') asks; none when nothing is
// selected.
std::optional<std::string> pos_params(std::string_view string, std::int64_t start, std::int64_t end,
                                      int quoted);

// ---- Command substitution.

// The last command-substitution child, once waited for; -1 before.
extern int last_command_subst_pid;
// The command-substitution child being waited for.
extern int current_command_subst_pid;
// The output of the command, processed for the quoting context; the text is none when no
// child ran or it wrote nothing.
param_word command_substitute(std::string_view string, int quoted);
// The whole output of fd, NUL bytes dropped, trailing newlines removed, protected for quoted;
// none when nothing was read. *rflag receives WF_HAS_LITERAL_ESCAPE or 0.
std::optional<std::string> read_comsub(int fd, int quoted, int *rflag);

// ---- Assignment words.

// 1 when the assignment was performed, 0 on failure; the value is expanded.
int do_word_assignment(const word_desc *word, int flags);
// The same with the value taken literally.
int do_assignment_no_expand(std::string_view string);
shell_variable *do_compound_assignment(std::string_view name, std::string_view value, int flags);

// ---- String expansion entry points.

std::unique_ptr<word_list> expand_string_internal(std::string_view string, int quoted);
std::unique_ptr<word_list> expand_string_leave_quoted(std::string_view string, int quoted);
std::unique_ptr<word_list> expand_string(std::string_view string, int quoted);
std::unique_ptr<word_list> expand_string_unsplit(std::string_view string, int quoted);
std::unique_ptr<word_list> expand_string_assignment(std::string_view string, int quoted);
// For operator words: unsplit, internal quoting kept.
std::unique_ptr<word_list> expand_string_for_rhs(std::string_view string, int quoted,
                                                 int *dollar_at_p, int *expanded_p);
// Never jumps: on an error the text comes back unexpanded.
std::unique_ptr<word_list> expand_prompt_string(std::string_view string, int quoted, int wflags);
using expand_string_func_t = std::unique_ptr<word_list> (*)(std::string_view, int);
std::optional<std::string> expand_string_to_string_internal(std::string_view string, int quoted,
                                                            expand_string_func_t func);
std::optional<std::string> expand_string_to_string(std::string_view string, int quoted);
std::optional<std::string> expand_string_unsplit_to_string(std::string_view string, int quoted);
// The text expanded as the right-hand side of an assignment; none for an empty result.
std::optional<std::string> expand_assignment_string_to_string(std::string_view string, int quoted);
std::optional<std::string> expand_string_if_necessary(std::string_view string, int quoted,
                                                      expand_string_func_t func);
// The text ready for the arithmetic evaluator; none for an empty result.
std::optional<std::string> expand_arith_string(std::string_view string, int quoted);

inline constexpr int CW_STRING = 0;
inline constexpr int CW_PATTERN = 1;
inline constexpr int CW_REGEXP = 2;
std::optional<std::string> cond_expand_word(word_desc *w, int special);

// ==== Scanners, pattern matching and the ${ } operators.

// A backslash before every character that starts a pattern construct: * ? [ ] \ and !, +
// or @ before "("; multibyte characters are copied whole.
std::string quote_globbing_chars(std::string_view string);

// The index of the ']' that closes the '[' at start (nested brackets, quotes and backslashes
// are skipped), or the length of s when there is none.
std::size_t skipsubscript(std::string_view s, std::size_t start, int flags);

// Re-reads GLOBIGNORE into the glob ignore list.
void setup_glob_ignore(std::string_view name);

// The text from *pos up to a final `)`, with *pos left on it; none when the text does not end
// in `)`.
std::optional<std::string> extract_array_assignment_list(std::string_view string, std::size_t *pos);

// A character that starts a pattern construct.
int glob_char_p(std::string_view s);

// The extglob option: extended patterns are recognised.
extern int extended_glob;

// The index of the first character at or after start that is one of delims and is neither
// quoted, escaped nor inside a $( ), ${ }, $[ ] or backquoted construct; the length of the
// string when there is none.
std::size_t skip_to_delim(std::string_view string, std::size_t start, std::string_view delims,
                          int flags);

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
// From just after ${; *pos ends on the closing brace.
std::optional<std::string> extract_dollar_brace_string(std::string_view string, std::size_t *pos,
                                                       int quoted, int flags);
// Drops the backslashes before a backquote, backslash or dollar sign, in place.
std::string &de_backslash(std::string &string);

// The ${ } operators: the result with its internal quoting, none for an empty result, or an
// error kind. value is the parameter's expanded value (none when unset); ind the element
// index from the lookup (no_array_index when none), used with flags AV_USE_INDEX.
string_expansion parameter_brace_remove_pattern(std::string_view varname,
                                                std::optional<std::string_view> value,
                                                std::int64_t ind, std::string_view patstr, int op,
                                                int quoted, int flags);
string_expansion parameter_brace_substring(std::string_view varname,
                                           std::optional<std::string_view> value, std::int64_t ind,
                                           std::string_view substr, int quoted, int flags);
string_expansion parameter_brace_patsub(std::string_view varname,
                                        std::optional<std::string_view> value, std::int64_t ind,
                                        std::string_view patsub, int quoted, int flags);
string_expansion parameter_brace_casemod(std::string_view varname,
                                         std::optional<std::string_view> value, std::int64_t ind,
                                         int modop, std::string_view mod, int quoted, int flags);
// ${name#word}, ${name##word}, ${name%word} or ${name%%word} at string[*indexp] when name is a
// set scalar of the shell's scopes and word needs no expansion: the pattern removed from the
// variable's own value, which nothing can change while it is read, without internal quoting.
// None, with *indexp as it was, for any other expansion; else *indexp ends past the closing
// brace.
std::optional<std::string> plain_scalar_remove_pattern(std::string_view string,
                                                       std::size_t *indexp);
int valid_length_expression(std::string_view name);
// The length ${#name} asks for; INT64_MIN for an unset parameter under set -u, another
// negative value after a reported error.
std::int64_t parameter_brace_expand_length(std::string_view name);
// Whether the parentheses of s are balanced outside quotes.
int chk_arithsub(std::string_view s);

// The forked child of a command or process substitution: runs body and leaves the process with
// the status it gives; no jump ever escapes into the parent's frames.
[[noreturn]] void subst_child(const std::function<int()> &body);
// Runs a substitution's text in its child under the child's own catch point, then the EXIT
// trap; the status to leave with.
int run_subst_text(std::string text, const char *from, int pflags);

// Process substitution. The shell's ends of the pipes it holds open, one entry per descriptor.
extern std::vector<char> dev_fd_list;
// Number of entries of dev_fd_list.
extern int totfds;
// Number of set entries of dev_fd_list.
extern int nfds;
// Runs string in a child connected through a pipe; the name "/dev/fd/N" of the shell's end, or
// none after a reported failure or for an empty text.
std::optional<std::string> process_substitute(std::string_view string, int open_for_read_in_child);
std::string make_dev_fd_filename(int fd);
void add_fifo_list(int fd);
void unlink_fifo(int fd);
// Closes every pipe end the shell holds for process substitutions.
void unlink_fifo_list();
// A copy of the table (its size in *sizep), empty when nothing is open.
std::vector<char> copy_fifo_list(int *sizep);
// Closes what was opened since copy_fifo_list gave list; with an empty list, everything.
void close_new_fifos(const std::vector<char> &list, int lsize);
int num_fifos();
int fifos_pending();

// Scanners and ${ } operators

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
// The index of the close character matching the open character at start, or the length.
std::size_t skip_matched_pair(std::string_view string, std::size_t start, int open, int close,
                              int flags);
// Appends source to target, growing target's room in steps of 128 bytes.
void sub_append_string(std::string_view source, std::string &target);

// Flags of skip_to_delim and split_at_delims.
inline constexpr int SKIP_NO_LONGJMP = 0x01;
inline constexpr int SKIP_QUOTES_NOT_DELIMS = 0x04;
inline constexpr int SKIP_EXTGLOB = 0x10;

// 1 when the character at index is escaped by a backslash or inside quotes.
int char_is_quoted(std::string_view string, int index);
// 1 when open_text occurs an odd number of times, unquoted, in string up to index.
int unclosed_pair(std::string_view string, int index, std::string_view open_text);
// The words of string[0, length) cut at delims (none: IFS); the number of words and the
// 1-based number of the word holding the cursor (-1: none asked) where given.
std::unique_ptr<word_list> split_at_delims(std::string_view string, int length,
                                           std::optional<std::string_view> delims, int cursor,
                                           int flags, int *word_count, int *cursor_word);

// Which end ${x#p}, ${x##p}, ${x%p} and ${x%%p} remove, and how much.
inline constexpr int TRIM_LONGEST_PREFIX = 1;
inline constexpr int TRIM_SHORTEST_PREFIX = 2;
inline constexpr int TRIM_LONGEST_SUFFIX = 3;
inline constexpr int TRIM_SHORTEST_SUFFIX = 4;

// The string with the prefix or suffix the prepared pattern matches removed as op says; the
// string itself when nothing matches.
std::string remove_pattern(std::string_view string, std::string_view pattern, int op);
