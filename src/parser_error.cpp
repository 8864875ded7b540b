// parser_error: the one diagnostic that names the input source, kept apart from the rest of the
// diagnostics because it reads the input unit.
#include <cstdarg>

#include "error.h"
#include "input.h"

void parser_error(int line, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vparser_error(yy_input_name(), line, format, args);
  va_end(args);
}
