// Integer to text in any base from 2 to 64, written backwards into a caller's buffer so
// that no allocation and no reversal is needed.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int FMT_C_PREFIX = 0x1;
inline constexpr int FMT_BASE_PREFIX = 0x2;
inline constexpr int FMT_UPPER_HEX = 0x4;
inline constexpr int FMT_UNSIGNED = 0x8;

// Writes `ui` in `base` (0 means 10) so that the text ends at the last byte of `buf` (a NUL)
// and returns its first character. A base outside 2..64 leaves the translated "invalid base"
// at the start of the buffer with errno EINVAL; a buffer too small for the text leaves an
// empty string with errno ERANGE. 68 bytes always suffice, 22 for base 10.
char *fmtulong(std::uint64_t ui, int base, char *buf, std::size_t len, int flags);
char *fmtumax(std::uintmax_t num, int base, char *buf, std::size_t len, int flags);
