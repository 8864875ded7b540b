// Word expansion: the quoting and scanning helpers that other units use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A backslash before every character that starts a pattern construct: * ? [ ] \ and !, +
// or @ before "("; multibyte characters are copied whole.
std::string quote_globbing_chars(std::string_view string);

// The index of the ']' that closes the '[' at start (nested brackets, quotes and backslashes
// are skipped), or the length of s when there is none.
std::size_t skipsubscript(std::string_view s, std::size_t start, int flags);
