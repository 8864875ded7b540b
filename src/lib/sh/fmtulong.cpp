// Integer to text in any base from 2 to 64.
#include "lib/sh/fmtulong.h"

#include <cerrno>
#include <cstring>
#include <libintl.h>

namespace {

constexpr char x_digs[] = "0123456789abcdef";
constexpr char X_digs[] = "0123456789ABCDEF";
// Digit values 0..63 for the bases that have no conventional alphabet.
constexpr char base64_digs[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ@_";

// What a buffer of no bytes gets instead of itself, which could hold not even the NUL.
char no_room[1];

char *invalid_base(char *buf, std::size_t len) {
  if (len == 0) {
    errno = EINVAL;
    return no_room;
  }
  const char *msg = gettext("invalid base");
  std::size_t n = std::strlen(msg);
  if (n > len - 1)
    n = len - 1;
  std::memcpy(buf, msg, n);
  buf[n] = '\0';
  errno = EINVAL;
  return buf;
}

} // namespace

char *fmtulong(std::uint64_t ui, int base, char *buf, std::size_t len, int flags) {
  if (base == 0)
    base = 10;
  if (base < 2 || base > 64)
    return invalid_base(buf, len);
  if (len == 0) {
    errno = ERANGE;
    return no_room;
  }

  bool negative = false;
  if ((flags & FMT_UNSIGNED) == 0 && static_cast<std::int64_t>(ui) < 0) {
    ui = ~ui + 1; // magnitude in unsigned arithmetic, so INT64_MIN works too
    negative = true;
  }

  char *start = buf;
  char *p = buf + len - 1;
  *p = '\0';
  // Refuses to write in front of the buffer: the caller gets "" and ERANGE instead.
  auto put = [&](char c) {
    if (p == start)
      return false;
    *--p = c;
    return true;
  };
  auto overflow = [&]() {
    buf[len - 1] = '\0';
    errno = ERANGE;
    return buf + len - 1;
  };

  const char *digits = (base == 16 && (flags & FMT_UPPER_HEX)) ? X_digs : x_digs;
  switch (base) {
  case 2:
  case 8:
  case 16: {
    int shift = base == 2 ? 1 : base == 8 ? 3 : 4;
    std::uint64_t mask = static_cast<std::uint64_t>(base) - 1;
    do {
      if (!put(digits[ui & mask]))
        return overflow();
      ui >>= shift;
    } while (ui != 0);
    break;
  }
  case 10:
    do {
      if (!put(static_cast<char>('0' + ui % 10)))
        return overflow();
      ui /= 10;
    } while (ui != 0);
    break;
  default:
    do {
      if (!put(base64_digs[ui % static_cast<unsigned>(base)]))
        return overflow();
      ui /= static_cast<unsigned>(base);
    } while (ui != 0);
    break;
  }

  if ((flags & FMT_C_PREFIX) && (base == 8 || base == 16)) {
    if (base == 16) {
      if (!put((flags & FMT_UPPER_HEX) ? 'X' : 'x') || !put('0'))
        return overflow();
    } else if (*p != '0') {
      if (!put('0'))
        return overflow();
    }
  } else if ((flags & FMT_BASE_PREFIX) && base != 10) {
    if (!put('#'))
      return overflow();
    int b = base;
    do {
      if (!put(static_cast<char>('0' + b % 10)))
        return overflow();
      b /= 10;
    } while (b != 0);
  }

  if (negative && !put('-'))
    return overflow();
  return p;
}

char *fmtumax(std::uintmax_t num, int base, char *buf, std::size_t len, int flags) {
  static_assert(sizeof(std::uintmax_t) == sizeof(std::uint64_t));
  return fmtulong(num, base, buf, len, flags);
}
