// Word expansion: the scanning helpers that other units use to find the end of a construct.
#ifndef YOSK_SUBST_H
#define YOSK_SUBST_H

#include <cstddef>
#include <string_view>

// The index of the ']' that closes the '[' at start (nested brackets, quotes and backslashes
// are skipped), or the length of s when there is none.
std::size_t skipsubscript(std::string_view s, std::size_t start, int flags);

#endif
