// The =~ operator of [[ ]]: matching a string against a POSIX extended regular expression and
// publishing the matched parts in YOSK_REMATCH.
#pragma once

#include <string>

// sh_regmatch flag: fill YOSK_REMATCH with the match and its subexpressions.
inline constexpr int REMATCH_SUBEXPRESSIONS = 0x1;

// 0 when string matches pattern, 1 when it does not, 2 when pattern is not a valid extended
// regular expression (YOSK_REMATCH is then left as it was).
int sh_regmatch(const std::string &string, const std::string &pattern, int flags);
