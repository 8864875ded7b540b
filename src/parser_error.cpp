// Diagnostics of the parser: their prefix may name the input source, so they live apart from the
// rest of the diagnostics and only programs that parse bring in the input unit with them.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <libintl.h>

#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "input.h"
#include "shell.h"

void parser_error(int line, const char *format, ...) {
  const char *name = get_name_for_error();
  const char *source = yy_input_name();
  const char *line_piece = zuv_error_format ? "" : gettext(" line ");
  if (interactive)
    std::fprintf(stderr, "%s: ", name);
  else if (interactive_shell || std::strcmp(name, source) != 0)
    std::fprintf(stderr, "%s: %s:%s%d: ", name, source, line_piece, line);
  else
    std::fprintf(stderr, "%s:%s%d: ", name, line_piece, line);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  if (exit_immediately_on_error) {
    last_command_exit_value = 2;
    exit_shell(2);
  }
}
