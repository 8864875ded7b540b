// Services shared by the builtin commands: their message prefix and the name they run under.
#include "common.h"

#include <cstdarg>
#include <cstdio>

#include "error.h"
#include "execute_cmd.h"
#include "shell.h"

const char *this_command_name = nullptr;

void builtin_error(const char *format, ...) {
  std::fprintf(stderr, "%s: ", get_name_for_error());
  if (interactive_shell == 0)
    std::fprintf(stderr, "line %d: ", executing_line_number());
  if (this_command_name && *this_command_name)
    std::fprintf(stderr, "%s: ", this_command_name);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}
