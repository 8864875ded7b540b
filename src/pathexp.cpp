// Interim: quote_string_for_globbing, which only turns quote-escape bytes into backslashes.
// Pathname-expansion control: turning internally quoted text into glob patterns.
#include "pathexp.h"

#include "subst.h"

std::string quote_string_for_globbing(std::string_view pathname, int) {
  std::string out;
  for (std::size_t i = 0; i < pathname.size(); i++) {
    if (pathname[i] == quote_escape_char && i + 1 < pathname.size()) {
      out += '\\';
      out += pathname[++i];
    } else if (pathname[i] != quoted_null_char) {
      out += pathname[i];
    }
  }
  return out;
}
