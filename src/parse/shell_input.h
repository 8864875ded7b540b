// The line reader: hands the lexer one byte at a time from a line buffer filled from the current
// input source, with pushed alias text read first.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "quit.h"

// The current line; null when no line is held. After a line is read it ends with the newline
// the reader appended (unless input ended), and the string's own terminator follows it.
extern std::optional<std::string> shell_input_line;
extern std::size_t shell_input_line_index;
extern std::size_t shell_input_line_size;
extern std::size_t shell_input_line_len;
extern int shell_input_line_terminator;
extern int eol_ungetc_lookahead;
extern int line_number;
// The line number that LINENO counts from, set by assigning LINENO.
extern int line_number_base;
extern int current_command_line_count;

// shell_getc past its common case: the quit check when a signal is recorded, a byte given back
// at a line's end, the end of the line, pushed text, a backslash that may continue the line.
int shell_getc_beyond_plain(int remove_quoted_newline);
// The next input byte (0 to 255) or EOF; with remove_quoted_newline a backslash-newline pair is
// dropped. Nearly every call takes the next byte of the line with no signal recorded, which is
// done here.
inline int shell_getc(int remove_quoted_newline) {
  if ((sigchld | terminating_signal | read_timeout_expired | interrupt_state) == 0 &&
      !eol_ungetc_lookahead && shell_input_line) {
    auto c = static_cast<unsigned char>((*shell_input_line)[shell_input_line_index]);
    if (c != '\0' && c != '\\') {
      shell_input_line_index++;
      return c;
    }
  }
  return shell_getc_beyond_plain(remove_quoted_newline);
}
// The bytes that shell_getc would hand out next from the current line, up to the first one for
// which stop is true, a backslash or the line's end; the reading position moves past them. Empty
// while a byte pushed back at the end of a line waits.
template <class Stop> std::string_view shell_getc_run(Stop stop) {
  if (eol_ungetc_lookahead || !shell_input_line)
    return {};
  const char *line = shell_input_line->c_str();
  std::size_t start = shell_input_line_index, end = start;
  for (unsigned char c;
       (c = static_cast<unsigned char>(line[end])) != '\0' && c != '\\' && !stop(c);)
    end++;
  shell_input_line_index = end;
  return std::string_view(line + start, end - start);
}
void shell_ungetc(int c);
void discard_until(int c);
// One here-document line with its newline, or null at end of input; the text lives until the
// next call.
const std::string *read_secondary_line(int remove_quoted_newline);
