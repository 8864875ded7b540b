// The line reader: hands the lexer one byte at a time from a line buffer filled from the current
// input source, with pushed alias text read first.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

int shell_getc(int remove_quoted_newline);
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
