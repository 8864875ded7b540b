// Word expansion: the quoting helpers that other units use to make text match literally.
#pragma once

#include <string>
#include <string_view>

// A backslash before every character that starts a pattern construct: * ? [ ] \ and !, +
// or @ before "("; multibyte characters are copied whole.
std::string quote_globbing_chars(std::string_view string);
