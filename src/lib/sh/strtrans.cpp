// Backslash-escape translation and the $'...' quoted form.
#include "lib/sh/strtrans.h"

#include <cctype>
#include <cwchar>
#include <cwctype>

#include "lib/sh/mbutil.h"
#include "lib/sh/unicode.h"
#include "shlocale.h"
#include "subst.h"

namespace {

bool is_octal(char c) { return c >= '0' && c <= '7'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Reads up to `max` hexadecimal digits at s[i]; returns how many it took.
int read_hex(std::string_view s, std::size_t &i, int max, std::uint32_t &value) {
  int taken = 0;
  value = 0;
  // Each digit taken moves the caller's i. With no digit, i stays put and the result is 0, which
  // callers use to keep the escape as plain text. Eight digits, the largest max used, just fill
  // the 32-bit value.
  while (taken < max && i < s.size() && hex_value(s[i]) >= 0) {
    value = value * 16 + static_cast<std::uint32_t>(hex_value(s[i]));
    i++;
    taken++;
  }
  return taken;
}

// Writes three digits every time, so that a digit following in the text is not read as part of the
// escape: byte 1 before a '7' gives \0017, which ansicstr without ANSIC_ECHO reads as byte 1 and
// then '7'.
void append_octal_escape(std::string &out, unsigned char c) {
  out += '\\';
  out += static_cast<char>('0' + ((c >> 6) & 7));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

} // namespace

// Translates in one pass. A case either sets value and breaks to the shared tail, which appends it
// as one byte, or appends its own text and continues. Empty input gives no string at all.
std::optional<std::string> ansicstr(std::string_view string, int flags, int *sawc) {
  if (string.empty())
    return std::nullopt;

  std::string r;
  r.reserve(string.size() + 1);
  std::size_t i = 0;
  while (i < string.size()) {
    char c = string[i++];
    // A backslash that ends the text has nothing to escape and is copied.
    if (c != '\\' || i == string.size()) {
      r += c;
      continue;
    }
    c = string[i++];
    int value;
    switch (c) {
    case 'a':
      value = '\a';
      break;
    case 'b':
      value = '\b';
      break;
    case 'e':
    case 'E':
      value = '\033';
      break;
    case 'f':
      value = '\f';
      break;
    case 'n':
      value = '\n';
      break;
    case 'r':
      value = '\r';
      break;
    case 't':
      value = '\t';
      break;
    case 'v':
      value = '\v';
      break;
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
      // With ANSIC_ECHO only a leading 0 starts an octal escape, so \101 stays as written;
      // otherwise it is 'A'.
      if (flags & ANSIC_ECHO) {
        r += '\\';
        r += c;
        continue;
      }
      [[fallthrough]];
    case '0': {
      // The echo form takes three digits after the 0, so \0101 is 'A'. The other form takes two,
      // giving byte 8 followed by a literal '1'.
      int more = (c == '0' && (flags & ANSIC_ECHO)) ? 3 : 2;
      value = c - '0';
      for (; more > 0 && i < string.size() && is_octal(string[i]); more--)
        value = value * 8 + (string[i++] - '0');
      // Three digits can exceed a byte: \777 is 511 and becomes 255.
      value &= 0xFF;
      break;
    }
    case 'x': {
      std::uint32_t v;
      if ((flags & ANSIC_QUOTE_CTL) && i < string.size() && string[i] == '{') {
        i++;
        read_hex(string, i, 2, v);
        std::uint32_t rest;
        // Braces accept any number of digits, but just the low eight bits survive: \x{141} gives
        // 0x41. The closing brace is optional.
        while (i < string.size() && hex_value(string[i]) >= 0) {
          read_hex(string, i, 1, rest);
          v = v * 16 + rest;
        }
        if (i < string.size() && string[i] == '}')
          i++;
        value = static_cast<int>(v & 0xFF);
        break;
      }
      if (read_hex(string, i, 2, v) == 0) {
        r += '\\';
        r += c;
        continue;
      }
      value = static_cast<int>(v & 0xFF);
      break;
    }
    case 'u':
    case 'U': {
      std::uint32_t v;
      if (read_hex(string, i, c == 'u' ? 4 : 8, v) == 0) {
        r += '\\';
        r += c;
        continue;
      }
      // ASCII values go through the shared tail; larger ones are appended as the bytes u32cconv
      // produces.
      if (v <= 0x7F) {
        value = static_cast<int>(v);
        break;
      }
      char buf[U32CCONV_BUFSIZE];
      int n = u32cconv(v, buf);
      r.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    case '\\':
      value = '\\';
      break;
    case '\'':
    case '"':
    case '?':
      if (flags & ANSIC_ECHO)
        r += '\\';
      value = c;
      break;
    case 'c':
      // With sawc given, \c ends the translation: the text so far is returned and the rest
      // dropped. *sawc is written nowhere else, so the caller must clear it first.
      if (sawc) {
        *sawc = 1;
        return r;
      }
      if ((flags & ANSIC_ECHO) == 0 && i < string.size()) {
        char next = string[i++];
        // In this form a control-backslash is written with both backslashes, so the second one is
        // consumed too.
        if ((flags & ANSIC_QUOTE_CTL) && next == '\\' && i < string.size() && string[i] == '\\')
          i++;
        // The low five bits of the upper-case letter are the control code: \ca is 0x41 & 0x1F,
        // which is 1.
        value = std::toupper(static_cast<unsigned char>(next)) & 0x1F;
        break;
      }
      [[fallthrough]];
    default:
      // Reached by unknown escapes, and by \c under ANSIC_ECHO or at the end of the text.
      if ((flags & ANSIC_DROP_BACKSLASH) == 0)
        r += '\\';
      r += c;
      continue;
    }
    char byte = static_cast<char>(value);
    // A translated byte that equals one of the shell's internal quoting bytes is marked as literal
    // data.
    if ((flags & ANSIC_QUOTE_CTL) && (byte == quote_escape_char || byte == quoted_null_char))
      r += quote_escape_char;
    r += byte;
  }
  return r;
}

// Translates the bytes from start up to but not including end. start must lie within the string,
// as substr throws beyond it; an end past the string is cut to its length.
std::string ansiexpand(std::string_view string, int start, int end) {
  if (end <= start)
    return std::string();
  std::optional<std::string> t = ansicstr(
      string.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)),
      ANSIC_QUOTE_CTL, nullptr);
  return t ? std::move(*t) : std::string();
}

std::optional<std::string> ansic_quote(std::string_view str, int flags) {
  (void)flags;
  if (str.empty())
    return std::nullopt;

  std::string r = "$'";
  // Four characters per byte is the worst case, an octal escape; the other three are $' and the
  // closing quote.
  r.reserve(4 * str.size() + 3);
  std::mbstate_t state{};
  for (std::size_t i = 0; i < str.size();) {
    unsigned char c = static_cast<unsigned char>(str[i]);
    switch (c) {
    case '\033':
      r += "\\E";
      i++;
      continue;
    case '\a':
      r += "\\a";
      i++;
      continue;
    case '\b':
      r += "\\b";
      i++;
      continue;
    case '\t':
      r += "\\t";
      i++;
      continue;
    case '\n':
      r += "\\n";
      i++;
      continue;
    case '\v':
      r += "\\v";
      i++;
      continue;
    case '\f':
      r += "\\f";
      i++;
      continue;
    case '\r':
      r += "\\r";
      i++;
      continue;
    case '\'':
    case '\\':
      r += '\\';
      r += static_cast<char>(c);
      i++;
      continue;
    default:
      break;
    }
    if (is_basic(static_cast<char>(c))) {
      if (std::isprint(c))
        r += static_cast<char>(c);
      else
        append_octal_escape(r, c);
      i++;
      continue;
    }
    std::size_t left = str.size() - i;
    std::size_t max = static_cast<std::size_t>(locale_mb_cur_max);
    // A failed conversion can leave the state unusable, so it is put back before the next byte is
    // tried.
    std::mbstate_t saved = state;
    wchar_t wc;
    std::size_t clen = std::mbrtowc(&wc, str.data() + i, left < max ? left : max, &state);
    // An invalid or incomplete sequence costs one byte, written in octal (0xFF as \377), and
    // decoding resumes at the next. A length of 0 must be caught here too, or i would not advance.
    if (clen == static_cast<std::size_t>(-1) || clen == static_cast<std::size_t>(-2) || clen == 0) {
      state = saved;
      append_octal_escape(r, c);
      i++;
      continue;
    }
    if (std::iswprint(static_cast<wint_t>(wc))) {
      r.append(str.data() + i, clen);
    } else {
      // An unprintable character is escaped byte by byte: C2 85 becomes \302\205.
      for (std::size_t k = 0; k < clen; k++)
        append_octal_escape(r, static_cast<unsigned char>(str[i + k]));
    }
    i += clen;
  }
  r += '\'';
  return r;
}

int ansic_wshouldquote(std::string_view string) {
  // The whole text must convert before any character counts.
  std::mbstate_t state{};
  int unprintable = 0;
  for (std::size_t i = 0; i < string.size() && string[i] != '\0';) {
    wchar_t wc;
    std::size_t n = std::mbrtowc(&wc, string.data() + i, string.size() - i, &state);
    // Text that does not convert gives 0 even after an unprintable character, which is why that
    // finding is recorded and not returned at once.
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2))
      return 0;
    if (!std::iswprint(static_cast<wint_t>(wc)))
      unprintable = 1;
    i += n;
  }
  return unprintable;
}

int ansic_shouldquote(std::string_view string) {
  for (std::size_t i = 0; i < string.size(); i++) {
    unsigned char c = static_cast<unsigned char>(string[i]);
    if (!is_basic(static_cast<char>(c)))
      return ansic_wshouldquote(string.substr(i));
    if (!std::isprint(c))
      return 1;
  }
  return 0;
}
