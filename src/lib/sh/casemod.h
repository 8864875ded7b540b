// Case modification: upper, lower, capitalise or swap the case of a string's characters,
// optionally only of those that match a pattern.
#pragma once

#include <string>
#include <string_view>

inline constexpr int CASEMOD_LOWER = 0x01;
inline constexpr int CASEMOD_UPPER = 0x02;
inline constexpr int CASEMOD_CAPITALIZE = 0x04;
inline constexpr int CASEMOD_UNCAPITALIZE = 0x08;
inline constexpr int CASEMOD_TOGGLE_FIRST = 0x10;
inline constexpr int CASEMOD_TOGGLE_ALL = 0x20;
inline constexpr int CASEMOD_UPPER_FIRST = 0x40;
inline constexpr int CASEMOD_LOWER_FIRST = 0x80;
inline constexpr int CASEMOD_PER_WORD = 0x1000;

// An empty `pattern` changes every character; a null or empty string gives an empty one.
std::string sh_modcase(std::string_view string, std::string_view pattern, int flags);
