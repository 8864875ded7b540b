// Filename globbing: the test for glob characters in a word.
#pragma once

#include <string_view>

// 1 when the string holds an unquoted glob character: "*", "?", a "]" after a "[", or "+",
// "@" or "!" before "(".
int glob_pattern_p(std::string_view string);

// shopt nocaseglob: file names match patterns without regard to case.
extern int glob_ignore_case;
