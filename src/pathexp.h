// Pathname-expansion control: turning internally quoted text into glob patterns.
#pragma once

#include <string>
#include <string_view>

// How quote_string_for_globbing treats the internal quoting.
inline constexpr int QG_PATHNAME = 0x01;
inline constexpr int QG_NULL_TO_EMPTY = 0x02;

// The pattern for internally quoted text: quoted characters escaped with a backslash.
std::string quote_string_for_globbing(std::string_view pathname, int qflags);
