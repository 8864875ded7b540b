// Shell pattern matching: "*", "?", bracket expressions, backslash escapes and the extended
// operators ?( *( +( @( !( ).
#pragma once

inline constexpr int PAT_PATHNAME = 0x01;
inline constexpr int PAT_NOESCAPE = 0x02;
inline constexpr int PAT_PERIOD = 0x04;
inline constexpr int PAT_LEADING_DIR = 0x08;
inline constexpr int PAT_CASEFOLD = 0x10;
inline constexpr int PAT_EXTENDED = 0x20;

// 0 when `string` matches `pattern`, 1 when it does not or either is null.
int strmatch(const char *pattern, const char *string, int flags);
