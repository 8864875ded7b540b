// Translation of $"..." strings through the message catalog.
#pragma once

#include <string>
#include <string_view>

// The translation of the $"..." string text[start, end) read at line.
std::string localeexpand(std::string_view text, int start, int end, int line);
