// Multibyte to wide conversion for the pattern code, keeping every backslash as one character.
#include "lib/glob/xmbsrtowcs.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t conversion_failed = static_cast<std::size_t>(-1);

// Conversion state carried from one call of xmbsrtowcs without a state to the next; calls that
// pass their own never touch it.
std::mbstate_t local_state;
bool local_state_use = false;

bool initial_state(const std::mbstate_t &ps) { return std::mbsinit(&ps) != 0; }

} // namespace

std::size_t xdupmbstowcs(std::wstring *destp, std::vector<std::size_t> *indicesp,
                         std::string_view src) {
  if (indicesp)
    indicesp->clear();
  if (destp == nullptr || src.data() == nullptr) {
    if (destp)
      destp->clear();
    return conversion_failed;
  }
  std::size_t end = src.find('\0');
  if (end == std::string_view::npos)
    end = src.size();
  // Results build up in locals and move out only after the whole text converts, so a failure
  // midway leaves both outs empty.
  std::wstring wsbuf;
  std::vector<std::size_t> indices;
  // A multibyte character is never shorter than its wide form.
  wsbuf.reserve(end + 1);
  if (indicesp)
    indices.reserve(end + 1);
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < end) {
    wchar_t wc;
    std::size_t n;
    // Since i advances by whole characters, a 0x5c byte inside a multibyte character is consumed
    // by mbrtowc and never tested here.
    if (initial_state(state) && src[i] == '\\') {
      wc = L'\\';
      n = 1;
    } else {
      n = std::mbrtowc(&wc, src.data() + i, std::min<std::size_t>(end - i, 16), &state);
      // Zero counts as failure too: end stops before any NUL, and a zero step would keep the loop
      // from advancing.
      if (n == conversion_failed || n == static_cast<std::size_t>(-2) || n == 0) {
        destp->clear();
        return conversion_failed;
      }
    }
    wsbuf.push_back(wc);
    if (indicesp)
      indices.push_back(i);
    i += n;
  }
  if (indicesp) {
    // In UTF-8 the bytes C3 A9 5C 2A give three wide characters and the map 0, 2, 3, 4.
    indices.push_back(end);
    *indicesp = std::move(indices);
  }
  std::size_t count = wsbuf.size();
  *destp = std::move(wsbuf);
  return count;
}

std::size_t xmbsrtowcs(wchar_t *dest, const char **srcp, std::size_t len, std::mbstate_t *ps) {
  if (ps == nullptr) {
    if (!local_state_use) {
      local_state = std::mbstate_t{};
      local_state_use = true;
    }
    ps = &local_state;
  }
  if (dest == nullptr) {
    // Only counting: the caller's position and state stay as they are.
    const char *src = *srcp;
    std::mbstate_t state = *ps;
    return std::mbsrtowcs(nullptr, &src, 0, &state);
  }
  std::size_t n = 0;
  while (n < len) {
    const char *src = *srcp;
    if (initial_state(*ps) && *src == '\0') {
      dest[n] = L'\0';
      *srcp = nullptr;
      return n;
    }
    std::size_t mblength;
    if (initial_state(*ps) && *src == '\\') {
      dest[n] = L'\\';
      mblength = 1;
    } else {
      // The length includes the NUL, so the terminator itself can be converted. On failure *srcp
      // still points at the character that did not convert.
      mblength = std::mbrtowc(dest + n, src, std::strlen(src) + 1, ps);
      if (mblength == conversion_failed || mblength == static_cast<std::size_t>(-2))
        return conversion_failed;
      // mbrtowc has already stored the L'\0' in dest[n]; the count leaves it out.
      if (mblength == 0) {
        *srcp = nullptr;
        return n;
      }
    }
    *srcp += mblength;
    n++;
  }
  // Here len ran out first: dest has no terminator, and *srcp points at the next character to
  // convert.
  return n;
}
