// Helpers for tests that parse text: the printed form of what was parsed.
#pragma once

#include <string>

#include "parse/parse_text.h"
#include "print_cmd.h"

// The text of each command of a parse, joined by newlines.
inline std::string printed(const parse_text_result &r) {
  std::string out;
  for (const auto &c : r.commands) {
    if (!out.empty())
      out += '\n';
    out += make_command_string(c.get());
  }
  return out;
}
