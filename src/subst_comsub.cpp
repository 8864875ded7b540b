// Interim: command_substitute, which runs no command and gives no output.
// Word expansion: command substitution, the output of a command run in a child of the shell
// read back as the text of the expansion.
#include "command.h"
#include "lib/sh/zread.h"
#include "subst.h"

int last_command_subst_pid = -1;
int current_command_subst_pid = -1;

namespace {

// How much of the output one read takes.
constexpr std::size_t comsub_block = 16384;

} // namespace

std::optional<std::string> read_comsub(int fd, int quoted, int *rflag) {
  if (rflag)
    *rflag = 0;
  const bool esc_is_ifs = ifs_cmap[static_cast<unsigned char>(quote_escape_char)];
  const bool null_is_ifs = ifs_cmap[static_cast<unsigned char>(quoted_null_char)];
  const bool qctx = quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC);
  std::string istring;
  char buf[comsub_block];
  for (;;) {
    ssize_t n = zread(fd, buf, sizeof buf);
    if (n <= 0)
      break;
    for (ssize_t i = 0; i < n; i++) {
      char c = buf[i];
      if (c == '\0')
        continue;
      if (qctx) {
        istring += quote_escape_char;
      } else if (c == quote_escape_char && !esc_is_ifs) {
        istring += quote_escape_char;
        if (rflag)
          *rflag = WF_HAS_LITERAL_ESCAPE;
      } else if ((c == quoted_null_char && !null_is_ifs) || (c == ' ' && ifs_is_null)) {
        istring += quote_escape_char;
      }
      istring += c;
    }
  }
  if (istring.empty())
    return std::nullopt;
  if (qctx) {
    while (istring.size() >= 2 && istring.back() == '\n' &&
           istring[istring.size() - 2] == quote_escape_char)
      istring.resize(istring.size() - 2);
  } else {
    std::size_t end = istring.find_last_not_of('\n');
    istring.resize(end == std::string::npos ? 0 : end + 1);
  }
  return istring;
}

param_word command_substitute(std::string_view, int) { return {}; }
