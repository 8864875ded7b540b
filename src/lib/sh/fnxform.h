// Conversion of file names between the file system's encoding and the locale's: names are
// used as the file system stores them, so both directions return their argument.
#pragma once

#include <string_view>

// A name read from the file system, in the form to compare with the locale's text.
inline std::string_view fnx_fromfs(std::string_view name) { return name; }
// A name in the locale's text, in the form to hand to the file system.
inline std::string_view fnx_tofs(std::string_view name) { return name; }
