// Case modification: upper, lower, capitalise or swap the case of a string's characters,
// optionally only of those that match a pattern.
#pragma once

#include <cstddef>
#include <cwchar>
#include <optional>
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

// The string with the case of its characters changed as flags say (one CASEMOD_* operation,
// optionally with CASEMOD_PER_WORD). With a pattern, only the characters that match it alone
// (extended patterns allowed) are changed; an empty pattern matches no character, no pattern
// lets every one change.
std::string sh_modcase(std::string_view string, std::optional<std::string_view> pattern, int flags);

// The character at byte index i as a wide value: the decoded character, or the byte's own
// unsigned value in a locale of one-byte characters, for a basic byte, for the last byte and
// where the bytes there are no valid character.
wint_t cval(std::string_view string, std::size_t i);
