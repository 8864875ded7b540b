// printf: formatted output of its arguments under a format that is reused until they are used
// up, to standard output or, with -v, into a variable; the C conversions, %b, %q, %(fmt)T and %n.
#include <libintl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "arrayfunc.h"
#include "builtins/builtins.h"
#include "builtins/common.h"
#include "builtins/getopt.h"
#include "command.h"
#include "general.h"
#include "lib/sh/fpurge.h"
#include "lib/sh/shquote.h"
#include "lib/sh/strtrans.h"
#include "lib/sh/unicode.h"
#include "quit.h"
#include "shell.h"
#include "shlocale.h"
#include "variables.h"

#define _(s) gettext(s)

static_assert(sizeof(long) == sizeof(std::intmax_t), "the conversions pass 64-bit values as long");

namespace {

// The collected output of the last `printf -v`, kept so that its capacity serves the next one.
std::string saved_vbuf;

// The largest output of one escape: a converted \U character.
constexpr int ESCAPE_BUFSIZE = U32CCONV_BUFSIZE;

// Up to max digits in base at p[from]: their value in *value; the position after them.
std::size_t read_digits(std::string_view p, std::size_t from, std::size_t max, int base,
                        std::uint32_t *value) {
  *value = 0;
  if (from >= p.size())
    return from;
  const char *first = p.data() + from;
  std::from_chars_result r =
      std::from_chars(first, first + std::min(max, p.size() - from), *value, base);
  return r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - p.data()) : from;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The flags of a specification, left in it for the C library, and the length modifiers, dropped.
bool is_flag_char(char c) {
  return c == '#' || c == '\'' || c == '-' || c == '+' || c == ' ' || c == '0';
}
bool is_length_mod(char c) {
  return c == 'h' || c == 'j' || c == 'l' || c == 'L' || c == 't' || c == 'z';
}

// What the shell pads itself of a specification of "%s" or an integer conversion.
struct simple_spec {
  bool ljust = false;
  bool zero = false;
  int width = 0;
};

// The flags and width between the "%" and the conversion character, when they are at most the
// flags "-" and "0" (only "-" for %s and %c) and a width of up to four digits; the C library
// formats anything else.
std::optional<simple_spec> simple_specification(std::string_view spec, char conv) {
  const bool text = conv == 's' || conv == 'c';
  if (!text && conv != 'd' && conv != 'i' && conv != 'u' && conv != 'x' && conv != 'X' &&
      conv != 'o')
    return std::nullopt;
  simple_spec sp;
  std::size_t i = 0;
  for (; i < spec.size() && (spec[i] == '-' || spec[i] == '0'); i++)
    (spec[i] == '-' ? sp.ljust : sp.zero) = true;
  if (sp.zero && text)
    return std::nullopt;
  if (sp.ljust)
    sp.zero = false;
  std::size_t digits = i;
  for (; i < spec.size() && is_digit(spec[i]); i++)
    sp.width = sp.width * 10 + (spec[i] - '0');
  if (i != spec.size() || i - digits > 4)
    return std::nullopt;
  return sp;
}

// Room for the digits of a 64-bit value in octal.
constexpr std::size_t INTEGER_DIGITS = 24;

// Reports a failed write on standard output and drops what could not be written: 1.
int write_failed() {
  sh_wrerror();
  fpurge(stdout);
  std::clearerr(stdout);
  return 1;
}

// The escape that follows a backslash at the start of `p`, its bytes in `out` (*outlen of them).
// With `saw_c` given the %b rules apply. The number of characters of `p` consumed; 0 when the
// backslash stands for itself.
int tescape(std::string_view p, char *out, int *outlen, int *saw_c) {
  *outlen = 1;
  if (p.empty())
    return 0;
  char c = p[0];
  if (c >= '0' && c <= '7') {
    // Three digits in all; %b's "\0" is followed by up to three more.
    std::size_t from = (saw_c && c == '0') ? 1 : 0;
    std::uint32_t value;
    std::size_t end = read_digits(p, from, 3, 8, &value);
    *out = static_cast<char>(value & 0xFF);
    return static_cast<int>(end);
  }
  switch (c) {
  case 'a':
    *out = '\a';
    return 1;
  case 'b':
    *out = '\b';
    return 1;
  case 'e':
  case 'E':
    *out = '\033';
    return 1;
  case 'f':
    *out = '\f';
    return 1;
  case 'n':
    *out = '\n';
    return 1;
  case 'r':
    *out = '\r';
    return 1;
  case 't':
    *out = '\t';
    return 1;
  case 'v':
    *out = '\v';
    return 1;
  case '\\':
    *out = '\\';
    return 1;
  case 'x': {
    std::uint32_t value;
    std::size_t end = read_digits(p, 1, 2, 16, &value);
    if (end == 1) {
      builtin_error(_("missing hex digit for \\x"));
      return 0;
    }
    *out = static_cast<char>(value);
    return static_cast<int>(end);
  }
  case 'u':
  case 'U': {
    std::uint32_t value;
    std::size_t end = read_digits(p, 1, c == 'u' ? 4 : 8, 16, &value);
    if (end == 1) {
      builtin_error(_("missing unicode digit for \\%c"), c);
      return 0;
    }
    if (value <= 0x7F)
      *out = static_cast<char>(value);
    else
      *outlen = u32cconv(value, out);
    return static_cast<int>(end);
  }
  case '\'':
  case '"':
  case '?':
    if (saw_c) {
      out[0] = '\\';
      out[1] = c;
      *outlen = 2;
    } else {
      *out = c;
    }
    return 1;
  case 'c':
    if (saw_c) {
      *saw_c = 1;
      *outlen = 0;
      return 1;
    }
    return 0;
  default:
    return 0;
  }
}

// The argument of %b with its escapes translated; none for an empty one. *saw_c is set when a
// "\c" ended it.
std::optional<std::string> bexpand(std::string_view string, int *saw_c) {
  *saw_c = 0;
  if (string.empty())
    return std::nullopt;
  std::string r;
  r.reserve(string.size());
  for (std::size_t i = 0; i < string.size(); i++) {
    if (string[i] != '\\' || i + 1 == string.size()) {
      r += string[i];
      continue;
    }
    char obuf[ESCAPE_BUFSIZE];
    int olen;
    int n = tescape(string.substr(i + 1), obuf, &olen, saw_c);
    if (*saw_c)
      return r;
    if (n == 0) {
      r += '\\';
      continue;
    }
    r.append(obuf, static_cast<std::size_t>(olen));
    i += static_cast<std::size_t>(n);
  }
  return r;
}

// The code of the character after a leading quote: a multibyte character's wide value, else
// the byte's.
std::intmax_t asciicode(std::string_view arg) {
  if (arg.size() < 2)
    return 0;
  if (locale_mb_cur_max > 1) {
    std::mbstate_t state{};
    wchar_t wc;
    std::size_t n = std::mbrtowc(&wc, arg.data() + 1, arg.size() - 1, &state);
    if (n != static_cast<std::size_t>(-1) && n != static_cast<std::size_t>(-2) && n > 1)
      return static_cast<std::intmax_t>(wc);
  }
  return static_cast<unsigned char>(arg[1]);
}

bool starts_with_quote(const std::string &s) { return !s.empty() && (s[0] == '\'' || s[0] == '"'); }

// The value of an argument of plain decimal digits without a leading zero (what most numeric
// arguments are), short enough that it cannot overflow; anything else goes to the C library.
std::optional<std::uint64_t> plain_decimal(std::string_view s) {
  if (s.empty() || s.size() > 18 || (s[0] == '0' && s.size() > 1))
    return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9')
      return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

void printf_erange(const char *s) { builtin_warning("%s: %s", s, std::strerror(ERANGE)); }

// "%(": the position of the ")" that closes the time format starting at `open`, or npos.
std::size_t time_format_end(std::string_view fmt, std::size_t open) {
  int depth = 1;
  for (std::size_t j = open + 1; j < fmt.size(); j++) {
    if (fmt[j] == '(')
      depth++;
    else if (fmt[j] == ')' && --depth == 0)
      return j;
  }
  return std::string_view::npos;
}

// The width and precision a specification took from its arguments with "*".
struct star_args {
  bool have_width = false;
  bool have_precision = false;
  int width = 0;
  int precision = 0;
};

// One run of printf: where its output goes, the arguments left and the counts.
class printf_run {
public:
  printf_run(std::string *vbuf, const word_list *args) : vbuf_(vbuf), garglist_(args) {}

  // The passes over the format: the status for the common exit.
  int run(std::string_view fmt);

private:
  // The output buffer of -v, or null for standard output.
  std::string *vbuf_;
  // A numeric argument was not fully valid.
  int conversion_error = 0;
  // The status after a failed write of %b.
  int retval = 0;
  const word_list *garglist_;
  // Characters written in the current pass.
  std::int64_t tw_ = 0;

  // Output to standard output acts on a fatal signal at once: one that cut a write short
  // would otherwise leave the next write blocked on the same full pipe.
  void putch(char c) {
    tw_++;
    if (vbuf_) {
      *vbuf_ += c;
    } else {
      check_termsig();
      std::putc(c, stdout);
    }
  }
  void putbytes(const char *s, std::size_t n) {
    tw_ += static_cast<std::int64_t>(n);
    if (vbuf_) {
      vbuf_->append(s, n);
    } else {
      sh_write_stdout(s, n);
    }
  }
  void putfill(int n, char c) {
    if (vbuf_) {
      tw_ += n;
      vbuf_->append(static_cast<std::size_t>(n), c);
    } else {
      for (int i = 0; i < n; i++)
        putch(c);
    }
  }
  void putspaces(int n) { putfill(n, ' '); }

  template <typename... A> int vbprintf(const char *spec, A... args) {
    char buf[256];
    int n = std::snprintf(buf, sizeof buf, spec, args...);
    if (n < 0)
      return n;
    if (static_cast<std::size_t>(n) < sizeof buf) {
      vbuf_->append(buf, static_cast<std::size_t>(n));
      return n;
    }
    std::size_t at = vbuf_->size();
    vbuf_->resize(at + static_cast<std::size_t>(n));
    std::snprintf(vbuf_->data() + at, static_cast<std::size_t>(n) + 1, spec, args...);
    return n;
  }
  // Formats through the C library; -1 after a write error on standard output.
  template <typename... A> int formatted(const char *spec, A... args) {
    if (!vbuf_)
      check_termsig();
    int n = vbuf_ ? vbprintf(spec, args...) : std::printf(spec, args...);
    if (n > 0)
      tw_ += n;
    return !vbuf_ && std::ferror(stdout) ? -1 : 0;
  }
  template <typename T> int conversion(const std::string &spec, const star_args &st, T value) {
    const char *s = spec.c_str();
    if (st.have_width && st.have_precision)
      return formatted(s, st.width, st.precision, value);
    if (st.have_width)
      return formatted(s, st.width, value);
    if (st.have_precision)
      return formatted(s, st.precision, value);
    return formatted(s, value);
  }

  // "%s", "%c" and the integer conversions with at most the flags "-" and "0" and a
  // width, padded as the C library pads them; -1 after a write error on standard output.
  int simple(char conv, const simple_spec &sp) {
    std::string_view text;
    char sign = 0;
    char buf[INTEGER_DIGITS];
    if (conv == 's') {
      if (const std::string *arg = next_arg())
        text = *arg;
    } else if (conv == 'c') {
      // Without an argument the character is a NUL byte, written like any other.
      buf[0] = static_cast<char>(getchr());
      text = std::string_view(buf, 1);
    } else {
      std::uint64_t magnitude;
      if (conv == 'd' || conv == 'i') {
        std::intmax_t v = getintmax();
        if (v < 0)
          sign = '-';
        magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
      } else {
        magnitude = getuintmax();
      }
      int base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10;
      char *end = std::to_chars(buf, buf + sizeof buf, magnitude, base).ptr;
      if (conv == 'X')
        std::transform(buf, end, buf,
                       [](char c) { return c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c; });
      text = std::string_view(buf, static_cast<std::size_t>(end - buf));
    }
    int padding = sp.width - static_cast<int>(text.size()) - (sign ? 1 : 0);
    if (padding > 0 && !sp.ljust && !sp.zero)
      putspaces(padding);
    if (sign)
      putch(sign);
    if (padding > 0 && !sp.ljust && sp.zero)
      putfill(padding, '0');
    putbytes(text.data(), text.size());
    if (padding > 0 && sp.ljust)
      putspaces(padding);
    return !vbuf_ && std::ferror(stdout) ? -1 : 0;
  }

  int printstr(std::string_view spec, const char *string, std::size_t len, const star_args &st);
  // The time of %(fmt)T, through printstr.
  int print_time(std::string_view spec, std::string_view timefmt, const star_args &st);

  const std::string *next_arg() {
    if (!garglist_)
      return nullptr;
    const std::string *s = &garglist_->word->text;
    garglist_ = garglist_->next.get();
    return s;
  }
  const char *getstr() {
    const std::string *s = next_arg();
    return s ? s->c_str() : "";
  }
  int getchr() {
    const std::string *s = next_arg();
    return s ? static_cast<unsigned char>((*s)[0]) : 0;
  }
  template <typename T, typename F> T numeric_arg(F convert, bool keep_partial);
  std::intmax_t getintmax();
  std::uintmax_t getuintmax();
  double getfloatmax();
  int getint();
  // Reports trailing text after a number.
  void bad_number(const std::string &arg) {
    sh_invalidnum(arg.c_str());
    conversion_error = 1;
  }
};

// The next numeric argument as convert reads it. Trailing text is reported, and the value
// converted before it kept only when keep_partial is set.
template <typename T, typename F> T printf_run::numeric_arg(F convert, bool keep_partial) {
  const std::string *arg = next_arg();
  if (!arg)
    return T(0);
  if (starts_with_quote(*arg))
    return static_cast<T>(asciicode(*arg));
  if constexpr (std::is_integral_v<T>) {
    if (std::optional<std::uint64_t> v = plain_decimal(*arg))
      return static_cast<T>(*v);
  }
  char *ep;
  errno = 0;
  T ret = convert(arg->c_str(), &ep);
  if (*ep) {
    bad_number(*arg);
    if (!keep_partial)
      ret = T(0);
  } else if (errno == ERANGE) {
    printf_erange(arg->c_str());
  }
  return ret;
}

std::intmax_t printf_run::getintmax() {
  return numeric_arg<std::intmax_t>(
      [](const char *s, char **ep) { return std::strtoimax(s, ep, 0); }, true);
}

std::uintmax_t printf_run::getuintmax() {
  return numeric_arg<std::uintmax_t>(
      [](const char *s, char **ep) { return std::strtoumax(s, ep, 0); }, false);
}

double printf_run::getfloatmax() {
  return numeric_arg<double>([](const char *s, char **ep) { return std::strtod(s, ep); }, false);
}

int printf_run::getint() {
  const word_list *at = garglist_;
  std::intmax_t ret = getintmax();
  if (ret > INT_MAX || ret < INT_MIN) {
    printf_erange(at->word->text.c_str());
    return ret > INT_MAX ? INT_MAX : INT_MIN;
  }
  return static_cast<int>(ret);
}

// The number of digits at spec[i], clamped to the largest int; i moves past them.
int spec_number(std::string_view spec, std::size_t &i) {
  std::int64_t v = 0;
  for (; i < spec.size() && is_digit(spec[i]); i++) {
    v = v * 10 + (spec[i] - '0');
    if (v > INT_MAX)
      v = INT_MAX;
  }
  return static_cast<int>(v);
}

// The shell's own padding, for %b, %q and %T: the flags, width and precision of the
// specification applied to len bytes of string.
int printf_run::printstr(std::string_view spec, const char *string, std::size_t len,
                         const star_args &st) {
  if (!string || len == 0)
    return 0;
  std::size_t i = 1;
  bool ljust = false;
  for (; i < spec.size() && is_flag_char(spec[i]); i++)
    if (spec[i] == '-')
      ljust = true;
  std::int64_t width = 0;
  if (i < spec.size() && spec[i] == '*') {
    i++;
    width = st.width;
    if (width < 0) {
      ljust = true;
      width = -width;
    }
  } else {
    width = spec_number(spec, i);
  }
  std::int64_t precision = -1;
  if (i < spec.size() && spec[i] == '.') {
    i++;
    if (i < spec.size() && spec[i] == '*') {
      i++;
      precision = st.precision;
    } else {
      precision = spec_number(spec, i);
    }
  }
  if (precision < 0 || precision > static_cast<std::int64_t>(len))
    precision = static_cast<std::int64_t>(len);
  int padding = static_cast<int>(width > precision ? width - precision : 0);
  if (!ljust)
    putspaces(padding);
  putbytes(string, static_cast<std::size_t>(precision));
  if (ljust)
    putspaces(padding);
  return !vbuf_ && std::ferror(stdout) ? -1 : 0;
}

int printf_run::print_time(std::string_view spec, std::string_view timefmt, const star_args &st) {
  std::string tf = timefmt.empty() ? std::string("%X") : std::string(timefmt);
  std::intmax_t arg = garglist_ ? getintmax() : -1;
  std::time_t secs;
  if (arg == -1)
    secs = std::time(nullptr);
  else if (arg == -2)
    secs = shell_start_time;
  else
    secs = static_cast<std::time_t>(arg);
  sv_tz("TZ");
  std::tm tm{};
  if (!localtime_r(&secs, &tm)) {
    secs = 0;
    localtime_r(&secs, &tm);
  }
  char timebuf[128];
  std::size_t n = std::strftime(timebuf, sizeof timebuf, tf.c_str(), &tm);
  return printstr(spec, timebuf, n, st);
}

// How a pass over the format ended.
constexpr int PASS_DONE = -1;

int printf_run::run(std::string_view fmt) {
  for (;;) {
    tw_ = 0;
    const word_list *pass_start = garglist_;
    std::size_t i = 0;
    while (i < fmt.size()) {
      char c = fmt[i];
      if (c == '\\') {
        char obuf[ESCAPE_BUFSIZE];
        int olen;
        int n = tescape(fmt.substr(i + 1), obuf, &olen, nullptr);
        if (n == 0) {
          putch('\\');
          i++;
          continue;
        }
        putbytes(obuf, static_cast<std::size_t>(olen));
        i += 1 + static_cast<std::size_t>(n);
        continue;
      }
      if (c != '%') {
        putch(c);
        i++;
        continue;
      }
      if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
        putch('%');
        i += 2;
        continue;
      }
      std::size_t start = i++;
      while (i < fmt.size() && is_flag_char(fmt[i]))
        i++;
      star_args st;
      if (i < fmt.size() && fmt[i] == '*') {
        i++;
        st.have_width = true;
        st.width = getint();
      } else {
        while (i < fmt.size() && is_digit(fmt[i]))
          i++;
      }
      if (i < fmt.size() && fmt[i] == '.') {
        i++;
        if (i < fmt.size() && fmt[i] == '*') {
          i++;
          st.have_precision = true;
          st.precision = getint();
        } else {
          if (i < fmt.size() && fmt[i] == '-')
            i++;
          while (i < fmt.size() && is_digit(fmt[i]))
            i++;
        }
      }
      std::size_t modstart = i;
      while (i < fmt.size() && is_length_mod(fmt[i]))
        i++;
      if (i >= fmt.size()) {
        builtin_error(_("`%s': missing format character"), std::string(fmt.substr(start)).c_str());
        return 1;
      }
      char conv = fmt[i];
      // A string or an integer with no more than a width and left or zero padding needs
      // nothing of the C library.
      if (!st.have_width && !st.have_precision) {
        if (std::optional<simple_spec> sp =
                simple_specification(fmt.substr(start + 1, modstart - start - 1), conv)) {
          if (simple(conv, *sp) < 0)
            return write_failed();
          i++;
          continue;
        }
      }
      // The specification without its length modifiers, in a string of its own.
      std::string spec(fmt.substr(start, modstart - start));
      int rc = 0;
      switch (conv) {
      case 'c':
        spec += conv;
        rc = conversion(spec, st, getchr());
        break;
      case 's':
        spec += conv;
        rc = conversion(spec, st, getstr());
        break;
      case 'd':
      case 'i':
        spec += 'l';
        spec += conv;
        rc = conversion(spec, st, static_cast<long>(getintmax()));
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        spec += 'l';
        spec += conv;
        rc = conversion(spec, st, static_cast<unsigned long>(getuintmax()));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        spec += conv;
        rc = conversion(spec, st, getfloatmax());
        break;
      case 'b': {
        int saw_c = 0;
        std::string_view p = getstr();
        std::optional<std::string> xp = bexpand(p, &saw_c);
        int r = xp ? printstr(spec, xp->data(), xp->size(), st) : 0;
        if (r < 0)
          retval = 1;
        if (saw_c || r < 0)
          return retval;
        break;
      }
      case 'q': {
        std::string_view p = getstr();
        std::string quoted;
        if (p.empty())
          quoted = "''";
        else if (ansic_shouldquote(p))
          quoted = ansic_quote(p, 0).value_or(std::string());
        else
          quoted = sh_backslash_quote(p, nullptr, 1);
        if (printstr(spec, quoted.data(), quoted.size(), st) < 0)
          return write_failed();
        break;
      }
      case '(': {
        std::size_t close = time_format_end(fmt, i);
        if (close == std::string_view::npos || close + 1 >= fmt.size() || fmt[close + 1] != 'T') {
          char bad =
              close == std::string_view::npos || close + 1 >= fmt.size() ? '(' : fmt[close + 1];
          builtin_warning(_("`%c': invalid time format specification"), bad);
          putch('%');
          i = start + 1;
          continue;
        }
        if (print_time(spec, fmt.substr(i + 1, close - i - 1), st) < 0)
          return write_failed();
        i = close + 1;
        break;
      }
      case 'n': {
        const char *v = getstr();
        if (*v) {
          if (!legal_identifier(v)) {
            sh_invalidid(v);
            return 1;
          }
          bind_var_to_int(v, tw_);
        }
        break;
      }
      default:
        builtin_error(_("`%c': invalid format character"), conv);
        return 1;
      }
      if (rc < 0)
        return write_failed();
      i++;
    }
    if (!vbuf_ && std::ferror(stdout))
      return 1;
    if (!garglist_ || garglist_ == pass_start)
      break;
  }
  return conversion_error ? 1 : retval;
}

// Assigns the collected output of -v; a name with a subscript assigns an array element.
void bind_printf_variable(const char *name, std::string_view value, int flags) {
  const bool element = std::strchr(name, '[') && valid_array_reference(name);
  shell_variable *v =
      element ? assign_array_element(name, value, flags) : bind_variable(name, value, flags);
  if (v && !readonly_p(v) && !noassign_p(v))
    v->attributes &= ~ATTR_INVISIBLE;
}

} // namespace

int printf_builtin(word_list *list) {
  const char *vname = nullptr;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "v:")) != -1) {
    switch (opt) {
    case 'v':
      vname = list_optarg;
      if (!legal_identifier(vname) && !valid_array_reference(vname)) {
        sh_invalidid(vname);
        return STATUS_USAGE;
      }
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;
  if (!list) {
    builtin_usage();
    return STATUS_USAGE;
  }
  const std::string &format = list->word->text;
  if (format.empty())
    return EXIT_SUCCESS;

  std::string vbuf;
  if (vname) {
    vbuf = std::move(saved_vbuf);
    vbuf.clear();
  }
  printf_run p(vname ? &vbuf : nullptr, list->next.get());
  int status;
  {
    // A fatal signal ends the shell at once while printf may be blocked writing.
    terminate_immediately_scope terminate_at_once;
    if (!vname)
      std::clearerr(stdout);
    status = p.run(format);
  }
  if (vname) {
    // The value ends where a NUL byte was formatted, as any shell variable's would.
    bind_printf_variable(vname, std::string_view(vbuf.c_str()), 0);
    stupidly_hack_special_variables(vname);
    if (vbuf.capacity() <= 4096)
      saved_vbuf = std::move(vbuf);
    return status;
  }
  check_termsig();
  if (!std::ferror(stdout))
    std::fflush(stdout);
  return std::ferror(stdout) ? write_failed() : status;
}
