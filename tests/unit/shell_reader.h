// Test helper: reads one shell word's quoting back the way the shell does, so that quoting
// functions can be checked by round trips instead of by restating their output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/sh/strtrans.h"

// Backslash outside quotes takes the next byte (backslash-newline joins lines); '...' is
// literal; "..." lets a backslash escape only newline, '"', '$', '\\' and '`'; $'...' is
// translated as the parser does and its internal escape bytes removed. Null when a quote is
// left open.
inline std::optional<std::string> read_back(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i++];
    if (c == '\\') {
      if (i == s.size())
        return std::nullopt;
      if (s[i] != '\n')
        out += s[i];
      i++;
    } else if (c == '\'') {
      std::size_t end = s.find('\'', i);
      if (end == std::string_view::npos)
        return std::nullopt;
      out.append(s.substr(i, end - i));
      i = end + 1;
    } else if (c == '$' && i < s.size() && s[i] == '\'') {
      std::size_t start = ++i;
      while (i < s.size() && s[i] != '\'')
        i += s[i] == '\\' ? 2 : 1;
      if (i >= s.size())
        return std::nullopt;
      std::string body = ansiexpand(s, static_cast<int>(start), static_cast<int>(i));
      for (std::size_t k = 0; k < body.size(); k++) {
        if (body[k] == '\001' && k + 1 < body.size())
          k++;
        out += body[k];
      }
      i++;
    } else if (c == '"') {
      for (;;) {
        if (i >= s.size())
          return std::nullopt;
        char d = s[i++];
        if (d == '"')
          break;
        if (d == '\\' && i < s.size() &&
            (s[i] == '\n' || s[i] == '"' || s[i] == '$' || s[i] == '\\' || s[i] == '`')) {
          if (s[i] != '\n')
            out += s[i];
          i++;
          continue;
        }
        out += d;
      }
    } else {
      out += c;
    }
  }
  return out;
}
