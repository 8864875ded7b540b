// Parsing a decimal count of seconds with a fraction, as read -t and TMOUT give it, into
// whole seconds and microseconds without floating point.
#include "lib/sh/uconvert.h"

#include <climits>

namespace {

constexpr long multiplier[7] = {1, 100000, 10000, 1000, 100, 10, 1};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int store(int status, long ipart, int mult, long upart, long *ip, long *up) {
  if (ip)
    *ip = ipart * mult;
  if (up)
    *up = upart;
  return status;
}

} // namespace

int uconvert(std::string_view s, long *ip, long *up) {
  long ipart = 0, upart = 0;
  int mult = 1;
  std::size_t p = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    mult = s[0] == '-' ? -1 : 1;
    p = 1;
  }
  for (; p < s.size() && s[p] != '.'; p++) {
    if (!is_digit(s[p]))
      return store(0, ipart, mult, upart, ip, up);
    int d = s[p] - '0';
    // A count too large to hold is as unusable as a malformed one.
    if (ipart > (LONG_MAX - d) / 10)
      return store(0, ipart, mult, upart, ip, up);
    ipart = ipart * 10 + d;
  }
  if (p == s.size())
    return store(1, ipart, mult, upart, ip, up);
  p++;
  std::string_view frac = s.substr(p);
  std::size_t n = 0;
  for (; n < 6 && n < frac.size(); n++) {
    if (!is_digit(frac[n]))
      return store(0, ipart, mult, upart, ip, up);
    upart = upart * 10 + (frac[n] - '0');
  }
  upart *= multiplier[n];
  if (n == 6 && frac.size() > 6 && frac[6] >= '5' && frac[6] <= '9')
    upart++;
  return store(1, ipart, mult, upart, ip, up);
}
