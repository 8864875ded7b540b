// Filename globbing: the test for glob characters in a word.
#include "glob/glob.h"

int glob_ignore_case = 0;

int glob_pattern_p(std::string_view string) {
  bool open_bracket = false;
  for (std::size_t i = 0; i < string.size(); i++) {
    switch (string[i]) {
    case '*':
    case '?':
      return 1;
    case '[':
      open_bracket = true;
      break;
    case ']':
      if (open_bracket)
        return 1;
      break;
    case '+':
    case '@':
    case '!':
      if (i + 1 < string.size() && string[i + 1] == '(')
        return 1;
      break;
    case '\\':
      if (i + 1 == string.size())
        return 0;
      i++;
      break;
    default:
      break;
    }
  }
  return 0;
}
