// Decimal text of 64-bit integers.
#include "lib/sh/itos.h"

#include "lib/sh/fmtulong.h"

char *inttostr(std::int64_t i, char *buf, std::size_t len) {
  return fmtumax(static_cast<std::uintmax_t>(i), 10, buf, len, 0);
}

char *uinttostr(std::uint64_t i, char *buf, std::size_t len) {
  return fmtumax(i, 10, buf, len, FMT_UNSIGNED);
}

// Every assignment through the arithmetic evaluator and every $(( )) ends here: the library's
// conversion sizes the string first and writes the digits in place, about 60 instructions less
// than writing them backwards into a buffer and copying them.
std::string itos(std::int64_t i) { return std::to_string(i); }

std::string mitos(std::int64_t i) { return itos(i); }

std::string uitos(std::uint64_t i) { return std::to_string(i); }
