// The arithmetic evaluator: every arithmetic expression of the shell ($(( )), (( )), let,
// subscripts, integer variables, test operators) is computed here, in 64-bit wrapping integers.
#pragma once

#include <cstdint>
#include <string_view>

// The value of `expr`. On an error the message has been printed, *validp (when given) is 0
// and the result is 0; otherwise *validp is 1.
std::int64_t evalexp(std::string_view expr, int *validp);

// The value of the decimal digits from p to end, at least one and at most 18 of them (so they
// cannot overflow); false when any other character is among them. The test and arithmetic
// operands that are plain numbers are read with it.
inline bool short_digits_value(const char *p, const char *end, std::int64_t *value) {
  if (p == end || end - p > 18)
    return false;
  std::int64_t v = 0;
  do {
    const unsigned d = static_cast<unsigned char>(*p) - '0';
    if (d > 9)
      return false;
    v = v * 10 + d;
  } while (++p != end);
  *value = v;
  return true;
}
