// Execution trace output: where `set -x` writes, the PS4 prefix, and the form of each traced
// command, assignment, loop head and test.
#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "error.h"
#include "eval.h"
#include "flags.h"
#include "general.h"
#include "lib/sh/shquote.h"
#include "lib/sh/strtrans.h"
#include "print_cmd.h"
#include "prompt.h"
#include "shlocale.h"
#include "variables.h"

namespace {

// The trace descriptor when it is the shell's own (opened for YOSK_XTRACEFD); -1 while tracing
// to standard error.
int xtrace_fd = -1;
// The trace stream; null means standard error.
std::FILE *xtrace_fp = nullptr;
// The last prefix built.
std::string indirection_string;

// Falls back to standard error when no stream was set, so tracing works even before xtrace_init.
std::FILE *trace_stream() {
  if (xtrace_fp == nullptr)
    xtrace_fp = stderr;
  return xtrace_fp;
}

// A traced word reads back as the same word.
std::string quoted_word(const std::string &word) {
  // Without the quotes an empty word would vanish from the trace.
  if (word.empty())
    return "''";
  // This test comes first, so a word with metacharacters never reaches the ANSI-C form below.
  if (sh_contains_shell_metas(word))
    return sh_single_quote(word);
  if (ansic_shouldquote(word)) {
    if (std::optional<std::string> q = ansic_quote(word, 0))
      return *q;
  }
  return word;
}

void print_words(std::FILE *fp, const word_list *list, bool quote) {
  for (const word_list *w = list; w; w = w->next.get()) {
    if (w != list)
      std::fputc(' ', fp);
    const std::string &text = w->word->text;
    std::fputs(quote ? quoted_word(text).c_str() : text.c_str(), fp);
  }
}

// Prints the prefix, keyword and variable, then leaves the words and the newline to
// xtrace_print_word_list; flag 0 keeps the prefix from appearing twice on the line.
void print_loop_head(const char *keyword, const for_record *head) {
  std::FILE *fp = trace_stream();
  std::fprintf(fp, "%s%s %s in ", indirection_level_string().c_str(), keyword,
               head->name ? head->name->text.c_str() : "");
  xtrace_print_word_list(head->words.get(), 0);
}

} // namespace

void xtrace_init() { xtrace_set(-1, stderr); }

// Both arguments are checked before either is stored, so a rejected call leaves the current
// destination in place. The former stream is not closed here; xtrace_reset does that.
void xtrace_set(int fd, std::FILE *fp) {
  if (fd >= 0 && sh_validfd(fd) == 0) {
    internal_error("xtrace_set: %d: invalid file descriptor", fd);
    return;
  }
  if (fp == nullptr) {
    internal_error("xtrace_set: NULL file pointer");
    return;
  }
  // A mismatch only warns; the pair is still installed.
  if (fd >= 0 && fileno(fp) != fd)
    internal_warning("xtrace fd (%d) != fileno xtrace fp (%d)", fd, fileno(fp));
  xtrace_fd = fd;
  xtrace_fp = fp;
}

void xtrace_reset() {
  // fclose also closes the descriptor under the stream, so close is needed only when there is no
  // separate stream. With xtrace_fd at -1 nothing is closed, which keeps standard error open.
  if (xtrace_fd >= 0 && xtrace_fp && xtrace_fp != stderr) {
    std::fflush(xtrace_fp);
    std::fclose(xtrace_fp);
  } else if (xtrace_fd >= 0) {
    close(xtrace_fd);
  }
  xtrace_fd = -1;
  xtrace_fp = stderr;
}

// Passing -1 while tracing to standard error also matches, but the reset then closes nothing.
void xtrace_fdchk(int fd) {
  if (fd == xtrace_fd)
    xtrace_reset();
}

// Repeats the first character of the decoded PS4 once per indirection level, then adds the rest:
// "+ " at level 3 gives "+++ ". The result refers to a shared string that the next call
// overwrites, so use or copy it before then.
const std::string &indirection_level_string() {
  indirection_string.clear();
  const std::string *ps4 = get_string_value("PS4");
  if (ps4 == nullptr || ps4->empty())
    return indirection_string;

  // Tracing is off while PS4 is decoded, so a command run by the decoding cannot trace itself and
  // re-enter this function. It is turned on again only if it was on before.
  int old = change_flag('x', FLAG_OFF);
  std::string decoded = decode_prompt_string(*ps4);
  if (old == 1)
    change_flag('x', FLAG_ON);
  if (decoded.empty())
    return indirection_string;

  std::size_t first = 1;
  if (locale_mb_cur_max > 1) {
    // The length limit keeps mblen inside the string. An invalid sequence gives -1 and counts as
    // one byte, so first never exceeds the decoded size.
    int len = std::mblen(decoded.data(), std::min<std::size_t>(decoded.size(), MB_CUR_MAX));
    first = len > 1 ? static_cast<std::size_t>(len) : 1;
  }
  indirection_string.reserve(decoded.size() + first * static_cast<std::size_t>(indirection_level));
  for (int i = 0; i < indirection_level; i++)
    indirection_string.append(decoded, 0, first);
  indirection_string.append(decoded, first, std::string::npos);
  return indirection_string;
}

// A list value is printed as given inside parentheses, as in a=(1 2); a scalar is quoted where
// needed. An empty scalar shows as name= with no quotes.
void xtrace_print_assignment(std::string_view name, std::string_view value, int assign_list,
                             int xflags) {
  std::FILE *fp = trace_stream();
  if (xflags)
    std::fputs(indirection_level_string().c_str(), fp);
  std::string v(value);
  // The name is a view that need not end in a null byte, hence the explicit length.
  if (assign_list)
    std::fprintf(fp, "%.*s=(%s)\n", static_cast<int>(name.size()), name.data(), v.c_str());
  else
    std::fprintf(fp, "%.*s=%s\n", static_cast<int>(name.size()), name.data(),
                 v.empty() ? "" : quoted_word(v).c_str());
  std::fflush(fp);
}

// Zero xtflags omits the prefix, for callers that have already begun the line.
void xtrace_print_word_list(const word_list *list, int xtflags) {
  std::FILE *fp = trace_stream();
  if (xtflags)
    std::fputs(indirection_level_string().c_str(), fp);
  print_words(fp, list, true);
  std::fputc('\n', fp);
  std::fflush(fp);
}

void xtrace_print_for_command_head(const for_record *for_command) {
  print_loop_head("for", for_command);
}

void xtrace_print_select_command_head(const for_record *select_command) {
  print_loop_head("select", select_command);
}

void xtrace_print_case_command_head(const case_record *case_command) {
  std::FILE *fp = trace_stream();
  std::fprintf(fp, "%scase %s in\n", indirection_level_string().c_str(),
               case_command->subject ? case_command->subject->text.c_str() : "");
}

// Prints one test, such as [[ ! -f x ]] for an inverted unary term. A type other than unary or
// binary leaves the operator and operands out.
void xtrace_print_cond_term(int type, int invert, const word_desc *op, const char *arg1,
                            const char *arg2) {
  std::FILE *fp = trace_stream();
  // A null or empty operand is shown as '' so its place stays visible.
  auto arg = [](const char *a) { return a && *a ? a : "''"; };
  std::fprintf(fp, "%s[[ ", indirection_level_string().c_str());
  if (invert)
    std::fputs("! ", fp);
  const char *opname = op ? op->text.c_str() : "";
  if (type == CN_UNARY)
    std::fprintf(fp, "%s %s", opname, arg(arg1));
  else if (type == CN_BINARY)
    std::fprintf(fp, "%s %s %s", arg(arg1), opname, arg(arg2));
  std::fputs(" ]]\n", fp);
  std::fflush(fp);
}

void xtrace_print_arith_cmd(const word_list *list) {
  std::FILE *fp = trace_stream();
  std::fprintf(fp, "%s(( ", indirection_level_string().c_str());
  // Words stay unquoted here, since quotes around operators such as < would misstate the
  // expression.
  print_words(fp, list, false);
  std::fputs(" ))\n", fp);
  std::fflush(fp);
}
