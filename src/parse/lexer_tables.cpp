// The state every piece of the lexer shares: display tables, the mode word, the token history,
// the token buffer, the delimiter stack, the nesting line table, and the single-byte flags of
// the current input line.
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "parse/parse.h"
#include "parse/shell_input.h"
#include "shlocale.h"

const alist_entry other_token_alist[] = {{"--", TOK_TIME_END_OPTS},
                                         {"-p", TOK_TIME_POSIX},
                                         {"&&", TOK_AND_AND},
                                         {"||", TOK_OR_OR},
                                         {">>", TOK_APPEND},
                                         {"<<", TOK_HEREDOC},
                                         {"<&", TOK_DUP_INPUT},
                                         {">&", TOK_DUP_OUTPUT},
                                         {";;", TOK_CASE_BREAK},
                                         {";&", TOK_CASE_FALLTHROUGH},
                                         {";;&", TOK_CASE_CONTINUE},
                                         {"<<-", TOK_HEREDOC_STRIP},
                                         {"<<<", TOK_HERE_STRING},
                                         {"&>", TOK_OUT_AND_ERR},
                                         {"&>>", TOK_APPEND_OUT_AND_ERR},
                                         {"<>", TOK_READ_WRITE},
                                         {">|", TOK_CLOBBER},
                                         {"|&", TOK_PIPE_AND_ERR},
                                         {"EOF", TOK_EOF},
                                         {">", '>'},
                                         {"<", '<'},
                                         {"-", '-'},
                                         {"{", '{'},
                                         {"}", '}'},
                                         {";", ';'},
                                         {"(", '('},
                                         {")", ')'},
                                         {"|", '|'},
                                         {"&", '&'},
                                         {"newline", '\n'},
                                         {nullptr, 0}};

int parser_state = 0;
std::string assign_ok_candidate;
bool assign_ok_pending = false;
int current_token = 0;
int last_read_token = 0;
int token_before_that = 0;
int two_tokens_ago = 0;
int token_to_read = 0;
std::unique_ptr<word_desc> word_desc_to_read;
std::string token;

delimiter_stack dstack;

int word_lineno[128];
int word_top = -1;
int open_brace_count = 0;
int esacs_needed_count = 0;
int function_dstart = 0;
int function_bstart = 0;
int arith_for_lineno = 0;
int cond_lineno = 0;
int cond_token = 0;
int global_extglob = 0;
std::vector<redirect *> redir_stack;
int need_here_doc = 0;
int shell_eof_token = 0;
int EOF_Reached = 0;
int extended_quote = 1;
command *global_command = nullptr;

std::unique_ptr<char[]> shell_input_line_property;
std::size_t shell_input_line_property_size = 0;
namespace {

// Entries allocated for shell_input_line_property.
std::size_t property_capacity = 0;

} // namespace

void push_delimiter(int c) { dstack.delimiters.push_back(static_cast<char>(c)); }

void pop_delimiter() {
  if (!dstack.delimiters.empty())
    dstack.delimiters.pop_back();
}

void set_line_mbstate() {
  shell_input_line_property_size = 0;
  if (!shell_input_line) {
    shell_input_line_property.reset();
    property_capacity = 0;
    return;
  }
  const std::string &line = *shell_input_line;
  std::size_t len = line.size();
  // A line whose bytes are all characters of their own needs no entries.
  if (locale_mb_cur_max == 1)
    return;
  // The ASCII bytes a line starts with are characters of their own (see below); most lines are
  // nothing else.
  std::size_t ascii = 0;
  // Eight bytes at a time: none has its top bit set, and none is zero.
  constexpr std::uint64_t ones = 0x0101010101010101, tops = 0x8080808080808080;
  for (std::uint64_t w; ascii + 8 <= len; ascii += 8) {
    std::memcpy(&w, line.data() + ascii, 8);
    if ((w | (w - ones)) & tops)
      break;
  }
  while (ascii < len && static_cast<unsigned char>(line[ascii]) - 1u < 0x7fu)
    ascii++;
  if (ascii == len)
    return;

  shell_input_line_property_size = len + 1;
  // Every entry up to shell_input_line_property_size is written below, so the array of an earlier
  // line that is large enough is used again; one left by a very long line is not kept for short
  // ones.
  constexpr std::size_t kept_capacity = 32768;
  if (property_capacity < shell_input_line_property_size ||
      (property_capacity > kept_capacity && shell_input_line_property_size <= kept_capacity)) {
    shell_input_line_property =
        std::make_unique_for_overwrite<char[]>(shell_input_line_property_size);
    property_capacity = shell_input_line_property_size;
  }
  char *prop = shell_input_line_property.get();
  std::memset(prop, 1, ascii);
  std::mbstate_t state{};
  bool initial = true; // state is the initial shift state
  std::size_t start = ascii;
  for (std::size_t i = ascii; i < len; i++) {
    // An ASCII byte that starts a character is a character of its own in every locale the
    // platform offers, so most of a line never reaches the conversion functions.
    if (const auto b = static_cast<unsigned char>(line[i]);
        start == i && b != 0 && b < 0x80 && initial) {
      prop[i] = 1;
      start = i + 1;
      continue;
    }
    if (static_cast<unsigned char>(line[i]) == 0xff) {
      std::memset(prop + i, 1, len + 1 - i);
      return;
    }
    std::mbstate_t probe = state;
    std::size_t n = std::mbrlen(line.data() + start, i - start + 1, &probe);
    if (n == 0) {
      std::memset(prop + i, 1, len + 1 - i);
      return;
    }
    if (n == 1 || n == static_cast<std::size_t>(-1)) {
      prop[i] = 1;
      start = i + 1;
      state = std::mbstate_t{};
      initial = true;
    } else if (n == static_cast<std::size_t>(-2)) {
      prop[i] = 0;
    } else {
      prop[i] = 0;
      state = probe;
      initial = std::mbsinit(&state) != 0;
      start = i + 1;
    }
  }
  prop[len] = 1;
}

void settle_assign_ok() {
  assign_ok_pending = false;
  const shell_builtin *b = builtin_address_internal(assign_ok_candidate, 0);
  if (b && (b->flags & BI_ASSIGNMENT))
    parser_state |= PS_ASSIGN_OK;
}

int parser_in_command_position() { return command_position(last_read_token) ? 1 : 0; }
