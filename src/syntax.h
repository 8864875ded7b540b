// Byte-class table shared by the lexer, expansion, quoting and completion: one class mask per
// byte value.
#pragma once

#include <cstdint>

inline constexpr int SYN_META = 0x0001;
inline constexpr int SYN_BREAK = 0x0002;
inline constexpr int SYN_BACKQUOTE = 0x0004;
inline constexpr int SYN_QUOTE_OPEN = 0x0008;
inline constexpr int SYN_INTERNAL = 0x0010;
inline constexpr int SYN_EXPANSION_OPEN = 0x0020;
inline constexpr int SYN_DQUOTE_ESCAPABLE = 0x0040;
inline constexpr int SYN_HEREDOC_ESCAPABLE = 0x0080;
inline constexpr int SYN_GLOB = 0x0100;
inline constexpr int SYN_EXTGLOB = 0x0200;
inline constexpr int SYN_QUOTING = 0x0400;
inline constexpr int SYN_SPECIAL_PARAM = 0x0800;
inline constexpr int SYN_SUBST_OP = 0x1000;
inline constexpr int SYN_BLANK = 0x2000;

// Only SYN_BLANK and SYN_BREAK change at run time (when the locale changes).
extern std::uint32_t sh_syntaxtab[256];
extern const int sh_syntabsiz;

// True when byte c carries any of the classes in mask; c may be a plain char or an int byte.
inline bool sh_syntax_has(int c, int mask) {
  return (sh_syntaxtab[static_cast<unsigned char>(c)] & static_cast<std::uint32_t>(mask)) != 0;
}
