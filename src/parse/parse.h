// The parser unit: token numbers, the lexer-and-parser mode word, the state the tokenizer, the
// word reader, the nested-construct readers, the [[ ]] parser and the grammar share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "array.h"
#include "builtins/builtins.h"
#include "command.h"
#include "input.h"
#include "parse/shell_input.h"
#include "stringlib.h"

// Token numbers; single-character tokens are the character's own code.
inline constexpr int TOK_IF = 258;
inline constexpr int TOK_THEN = 259;
inline constexpr int TOK_ELSE = 260;
inline constexpr int TOK_ELIF = 261;
inline constexpr int TOK_FI = 262;
inline constexpr int TOK_CASE = 263;
inline constexpr int TOK_ESAC = 264;
inline constexpr int TOK_FOR = 265;
inline constexpr int TOK_SELECT = 266;
inline constexpr int TOK_WHILE = 267;
inline constexpr int TOK_UNTIL = 268;
inline constexpr int TOK_DO = 269;
inline constexpr int TOK_DONE = 270;
inline constexpr int TOK_FUNCTION = 271;
inline constexpr int TOK_COPROC = 272;
inline constexpr int TOK_COND_START = 273;
inline constexpr int TOK_COND_END = 274;
inline constexpr int TOK_COND_ERROR = 275;
inline constexpr int TOK_IN = 276;
inline constexpr int TOK_BANG = 277;
inline constexpr int TOK_TIME = 278;
inline constexpr int TOK_TIME_POSIX = 279;
inline constexpr int TOK_TIME_END_OPTS = 280;
inline constexpr int TOK_WORD = 281;
inline constexpr int TOK_ASSIGNMENT_WORD = 282;
inline constexpr int TOK_REDIR_VARNAME = 283;
inline constexpr int TOK_NUMBER = 284;
inline constexpr int TOK_ARITH_COMMAND = 285;
inline constexpr int TOK_ARITH_FOR_EXPRS = 286;
inline constexpr int TOK_COND_COMMAND = 287;
inline constexpr int TOK_AND_AND = 288;
inline constexpr int TOK_OR_OR = 289;
inline constexpr int TOK_APPEND = 290;
inline constexpr int TOK_HEREDOC = 291;
inline constexpr int TOK_DUP_INPUT = 292;
inline constexpr int TOK_HERE_STRING = 293;
inline constexpr int TOK_DUP_OUTPUT = 294;
inline constexpr int TOK_CASE_BREAK = 295;
inline constexpr int TOK_CASE_FALLTHROUGH = 296;
inline constexpr int TOK_CASE_CONTINUE = 297;
inline constexpr int TOK_HEREDOC_STRIP = 298;
inline constexpr int TOK_OUT_AND_ERR = 299;
inline constexpr int TOK_APPEND_OUT_AND_ERR = 300;
inline constexpr int TOK_READ_WRITE = 301;
inline constexpr int TOK_CLOBBER = 302;
inline constexpr int TOK_PIPE_AND_ERR = 303;
inline constexpr int TOK_EOF = 304;

// Internal results of the token readers.
inline constexpr int READ_TOKEN_AGAIN = -99;
inline constexpr int NO_ALIAS_EXPANSION = -100;

// Bits of parser_state.
inline constexpr int PS_CASE_PATTERN = 0x1;
inline constexpr int PS_ALIAS_NEXT = 0x2;
inline constexpr int PS_FUNC_BRACE_OK = 0x4;
inline constexpr int PS_DOUBLE_PAREN = 0x10;
inline constexpr int PS_SUBSHELL = 0x20;
inline constexpr int PS_COMMAND_SUBST = 0x40;
inline constexpr int PS_CASE_STATEMENT = 0x80;
inline constexpr int PS_COND_COMMAND = 0x100;
inline constexpr int PS_COND_EXPR = 0x200;
inline constexpr int PS_EXTGLOB_FORCED = 0x1000;
inline constexpr int PS_COMPOUND_ASSIGN = 0x2000;
inline constexpr int PS_ASSIGN_OK = 0x4000;
inline constexpr int PS_EOF_TOKEN = 0x8000;
inline constexpr int PS_REGEXP_WORD = 0x10000;
inline constexpr int PS_HEREDOC_BODY = 0x20000;
inline constexpr int PS_REPARSE = 0x40000;
inline constexpr int PS_REDIR_LIST = 0x80000;

// Flags of the nested-construct readers.
inline constexpr int PAIR_FIRST_CLOSE = 0x1;
inline constexpr int PAIR_ALLOW_ESCAPE = 0x2;
inline constexpr int PAIR_IN_DQUOTE = 0x4;
inline constexpr int PAIR_COMMAND = 0x8;
inline constexpr int PAIR_ARRAY_SUBSCRIPT = 0x20;
inline constexpr int PAIR_DOLLAR_BRACE = 0x40;

// Flags of xparse_dolparen.
inline constexpr int XF_NO_ALLOC = 0x1;
inline constexpr int XF_NO_LONGJMP = 0x40;

// How deeply nested constructs ($( ), ${ }, quotes, parentheses in [[ ]]) may be written
// inside one another before the parser reports an error instead of recursing further.
inline constexpr int MAX_PARSE_NESTING = 512;

// The display tables of reserved words and of the other tokens, searched front to back.
// The word reader keeps the entries of word_token_alist in the bits of one 32-bit word, with a
// table built from it as the program is compiled.
inline constexpr alist_entry word_token_alist[] = {{"if", TOK_IF},
                                                   {"then", TOK_THEN},
                                                   {"else", TOK_ELSE},
                                                   {"elif", TOK_ELIF},
                                                   {"fi", TOK_FI},
                                                   {"case", TOK_CASE},
                                                   {"esac", TOK_ESAC},
                                                   {"for", TOK_FOR},
                                                   {"select", TOK_SELECT},
                                                   {"while", TOK_WHILE},
                                                   {"until", TOK_UNTIL},
                                                   {"do", TOK_DO},
                                                   {"done", TOK_DONE},
                                                   {"in", TOK_IN},
                                                   {"function", TOK_FUNCTION},
                                                   {"time", TOK_TIME},
                                                   {"{", '{'},
                                                   {"}", '}'},
                                                   {"!", TOK_BANG},
                                                   {"[[", TOK_COND_START},
                                                   {"]]", TOK_COND_END},
                                                   {"coproc", TOK_COPROC},
                                                   {nullptr, 0}};
static_assert(std::size(word_token_alist) <= 33);
extern const alist_entry other_token_alist[];

// Lexer-and-parser state.
extern int parser_state;
extern int current_token, last_read_token, token_before_that, two_tokens_ago;
// A token to return next without reading (0: none); word_desc_to_read is its word.
extern int token_to_read;
extern std::unique_ptr<word_desc> word_desc_to_read;
// The token buffer the word reader collects a word in.
extern std::string token;

// The bytes that mean something to one of the lexer's readers, as a table by byte value: the
// given ones, the internal quoting bytes and the zero byte that ends a line.
constexpr std::array<bool, 256> lexer_special_bytes(std::string_view bytes) {
  std::array<bool, 256> t{};
  for (char c : bytes)
    t[static_cast<unsigned char>(c)] = true;
  t[0] = t[0x01] = t[0x7f] = true;
  return t;
}

// The quoting characters (and opening parentheses) the readers are inside, innermost last.
struct delimiter_stack {
  std::string delimiters;
  int depth() const { return static_cast<int>(delimiters.size()); }
};
extern delimiter_stack dstack;
void push_delimiter(int c);
void pop_delimiter();
// The innermost open delimiter, or 0.
inline int current_delimiter() {
  return dstack.delimiters.empty() ? 0 : static_cast<unsigned char>(dstack.delimiters.back());
}

// PS_ASSIGN_OK for a command word that may name a builtin taking assignment arguments is decided
// only when something needs it: when a later word of the command meets an '=', the parser's
// state is saved or copied, or the input unit ends. Until then the word waits here.
extern std::string assign_ok_candidate;
extern bool assign_ok_pending;
// Decides a waiting command word: PS_ASSIGN_OK when it names such a builtin.
void settle_assign_ok();
// Whether PS_ASSIGN_OK holds, with a waiting command word decided.
inline bool parser_assign_ok() {
  if (assign_ok_pending)
    settle_assign_ok();
  return (parser_state & PS_ASSIGN_OK) != 0;
}
// Clears PS_ASSIGN_OK, and forgets a command word waiting to decide it.
inline void clear_assign_ok() {
  parser_state &= ~PS_ASSIGN_OK;
  assign_ok_pending = false;
}

// Start lines of nested for, select and case commands.
extern int word_lineno[128];
extern int word_top;
extern int open_brace_count;
extern int esacs_needed_count;
extern int function_dstart, function_bstart;
extern int arith_for_lineno;
extern int cond_lineno, cond_token;
extern int global_extglob;
// Here-document redirections waiting for their bodies, in the order they were read. They are
// owned by the command being parsed; the stack grows as needed.
extern std::vector<redirect *> redir_stack;
extern int need_here_doc;
extern int shell_eof_token;
extern int EOF_Reached;
extern int extended_quote;
extern int eof_encountered, eof_encountered_limit, ignoreeof;
// The tree of the last accepted input unit; the caller takes it over.
extern command *global_command;
// Number of syntax errors seen by the grammar in this parse.
extern int yynerrs;

// 1 where the byte of the current input line is a whole one-byte character; null when there is
// no line. A line whose bytes are all characters of their own (most lines) has no entries.
extern std::unique_ptr<char[]> shell_input_line_property;
// Entries of shell_input_line_property that belong to the current line.
extern std::size_t shell_input_line_property_size;
void set_line_mbstate();
// Whether the byte at index i of the current line counts as a whole one-byte character (the
// first byte of a line always does).
inline bool single_byte_at(std::size_t i) {
  return i == 0 || i >= shell_input_line_property_size || !shell_input_line_property ||
         shell_input_line_property[i] != 0;
}
// The byte last returned by shell_getc is a whole one-byte character.
inline bool last_char_single_byte() {
  std::size_t i = shell_input_line_index;
  return i <= 1 || single_byte_at(i - 1);
}

// Whether a reserved word may follow tok. Asked of nearly every word, so the tokens after which
// one may are sets of bits.
inline int reserved_word_acceptable(int tok) {
  constexpr auto bit = [](int t) { return std::uint64_t{1} << t; };
  // newline & ( ) ; and the start of input.
  constexpr std::uint64_t after_char =
      bit(0) | bit('\n') | bit('&') | bit('(') | bit(')') | bit(';');
  // if then else elif fi esac while until do done coproc ! time -p -- && || ;; ;& ;;& |&.
  constexpr auto tok_bit = [bit](int t) { return bit(t - TOK_IF); };
  constexpr std::uint64_t after_token =
      tok_bit(TOK_IF) | tok_bit(TOK_THEN) | tok_bit(TOK_ELSE) | tok_bit(TOK_ELIF) |
      tok_bit(TOK_FI) | tok_bit(TOK_ESAC) | tok_bit(TOK_WHILE) | tok_bit(TOK_UNTIL) |
      tok_bit(TOK_DO) | tok_bit(TOK_DONE) | tok_bit(TOK_COPROC) | tok_bit(TOK_BANG) |
      tok_bit(TOK_TIME) | tok_bit(TOK_TIME_POSIX) | tok_bit(TOK_TIME_END_OPTS) |
      tok_bit(TOK_AND_AND) | tok_bit(TOK_OR_OR) | tok_bit(TOK_CASE_BREAK) |
      tok_bit(TOK_CASE_FALLTHROUGH) | tok_bit(TOK_CASE_CONTINUE) | tok_bit(TOK_PIPE_AND_ERR);
  static_assert(TOK_PIPE_AND_ERR - TOK_IF < 64);
  if (static_cast<unsigned>(tok) < 64 && ((after_char >> tok) & 1))
    return 1;
  if (tok == '{' || tok == '|' || tok == '}')
    return 1;
  if (static_cast<unsigned>(tok - TOK_IF) < 64 && ((after_token >> (tok - TOK_IF)) & 1))
    return 1;
  // The word after coproc NAME or function NAME.
  return last_read_token == TOK_WORD &&
         (token_before_that == TOK_COPROC || token_before_that == TOK_FUNCTION);
}
int parser_in_command_position();
// A word read after tok stands where a command name may.
inline bool command_position(int tok) {
  return tok == TOK_ASSIGNMENT_WORD || (parser_state & PS_REDIR_LIST) ||
         (tok != TOK_CASE_BREAK && tok != TOK_CASE_FALLTHROUGH && tok != TOK_CASE_CONTINUE &&
          reserved_word_acceptable(tok));
}
inline bool assignment_position(int tok) {
  return command_position(tok) && !(parser_state & PS_CASE_PATTERN);
}

// Tokenizer.
int yylex();
int read_token(int command);
void gather_here_documents();
void reset_parser();
int special_case_tokens(std::string_view text);
int time_command_acceptable();
int alias_expand_token(std::string_view text);
std::string mk_alexpansion(std::string_view value);

// Word reader.
int read_token_word(int character);
// Whether text followed by '=' would be an assignment word; text is given back unchanged.
int token_is_assignment(std::string &text);
int token_is_ident(std::string_view text, int i);
int find_reserved_word(std::string_view word);
const char *history_delimiting_chars(std::string_view line);

// Nested constructs: the text after the opening character up to and including the closing
// one, or none after a reported error.
std::optional<std::string> parse_matched_pair(int quote, int open, int close, int flags);
std::optional<std::string> parse_comsub(int quote, int open, int close, int flags);
int parse_arith_cmd(std::string &text);
int parse_dparen(int c);
// Finds the end of the $( ) that starts at string (just after "$(") inside base: stores the
// offset of its closing ')' from base in *indp and, unless XF_NO_ALLOC, returns its text.
std::optional<std::string> xparse_dolparen(const char *base, char *string, int *indp, int flags);

// [[ ]] parser.
std::unique_ptr<command> parse_cond_command();
void cond_error();

// Syntax errors and end of input.
void yyerror(const char *message);
void report_syntax_error(const char *message);
std::optional<std::string> error_token_from_token(int tok);
std::optional<std::string> error_token_from_text();
void print_offending_line();
void handle_eof_input_unit();

// Saving the parser's state around a nested parse; pairs are used in LIFO order.
struct parser_state_rec {
  int parser_state = 0;
  std::unique_ptr<::token_state> token_state;
  std::string token;
  int input_line_terminator = 0;
  int eof_encountered = 0;
  const std::string **prompt_string_pointer = nullptr;
  int current_command_line_count = 0;
  int remember_on_history = 0;
  int history_expansion_inhibited = 0;
  int last_command_exit_value = 0;
  array_ptr pipestatus;
  sh_builtin_func_t last_shell_builtin = nullptr;
  sh_builtin_func_t this_shell_builtin = nullptr;
  int expand_aliases = 0;
  int echo_input_at_read = 0;
  int need_here_doc = 0;
  std::vector<redirect *> redir_stack;
};
struct input_line_state {
  std::optional<std::string> input_line;
  std::size_t input_line_index = 0;
  std::size_t input_line_size = 0;
  std::size_t input_line_len = 0;
};
parser_state_rec *save_parser_state(parser_state_rec *ps);
parser_state_rec *restore_parser_state(parser_state_rec *ps);
input_line_state *save_input_line_state(input_line_state *ls);
input_line_state *restore_input_line_state(input_line_state *ls);
std::unique_ptr<word_list> parse_string_to_word_list(std::string_view string, int flags,
                                                     std::string_view name);
std::optional<std::string> parse_compound_assignment(int *retlenp);

// Grammar: 0 when a unit was accepted, 1 after a syntax error, 2 when the stack overflowed.
int yyparse();
