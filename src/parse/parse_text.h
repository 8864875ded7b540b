// Parsing a whole text into command trees without running them, for tests and tools: every
// input unit's tree and whatever the parser reported on standard error.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"

struct parse_text_result {
  // The trees of the units read, in order; empty units (blank lines, comments) give none.
  std::vector<std::unique_ptr<command>> commands;
  // Everything written to standard error while parsing: syntax errors, warnings.
  std::string errors;
  // The last result of the grammar: 0 when every unit was read, non-zero after a syntax error
  // (reading stops there, as in a script); -1 when a jump to the top level ended the reading.
  int status = 0;
};

// Parses text as a non-interactive shell reads a script named name. The lexer's state, the
// current input line and $? are put back afterwards.
parse_text_result parse_text(std::string_view text, std::string_view name = "yosk");
