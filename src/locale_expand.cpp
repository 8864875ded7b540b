// Translation of $"..." strings through the message catalog.
#include "locale_expand.h"

// No message catalog for shell scripts (TEXTDOMAIN) is bound yet, so every string stands for
// itself.
std::string localeexpand(std::string_view text, int start, int end, int) {
  if (end <= start)
    return std::string();
  return std::string(text.substr(start, end - start));
}
