// Decimal text of 64-bit integers.
#include "lib/sh/itos.h"

#include "lib/sh/fmtulong.h"

namespace {
constexpr std::size_t INT_STRLEN_BOUND = 22; // sign, 20 digits, NUL
}

char *inttostr(std::int64_t i, char *buf, std::size_t len) {
  return fmtumax(static_cast<std::uintmax_t>(i), 10, buf, len, 0);
}

char *uinttostr(std::uint64_t i, char *buf, std::size_t len) {
  return fmtumax(i, 10, buf, len, FMT_UNSIGNED);
}

std::string itos(std::int64_t i) {
  char buf[INT_STRLEN_BOUND];
  return std::string(inttostr(i, buf, sizeof buf));
}

std::string mitos(std::int64_t i) { return itos(i); }

std::string uitos(std::uint64_t i) {
  char buf[INT_STRLEN_BOUND];
  return std::string(uinttostr(i, buf, sizeof buf));
}
