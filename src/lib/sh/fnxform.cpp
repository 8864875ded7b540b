// Conversion of file names between the file system's encoding and the locale's: names are
// used as the file system stores them, so both directions return their argument.
#include "lib/sh/fnxform.h"

std::string_view fnx_fromfs(std::string_view name) { return name; }

std::string_view fnx_tofs(std::string_view name) { return name; }
