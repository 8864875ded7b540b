// Brace expansion: alternatives {a,b} and sequences {x..y[..incr]} turned into several words,
// on the raw text of a word before any other expansion.
#include "braces.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "error.h"
#include "general.h"
#include "lib/sh/mbutil.h"
#include "parse/parse.h"
#include "quit.h"
#include "subst.h"

namespace {

// Thrown when a word's expansion is refused after its message was printed; caught by
// brace_expand, which then leaves the word as it is.
struct brace_refused {};

// Nesting of braces within braces that expand_amble follows before refusing the word.
constexpr int max_brace_nesting = 512;

// Current nesting of expand_amble within brace_expand.
int brace_nesting = 0;

// Sequences with more elements than this are not generated.
constexpr std::int64_t max_sequence_elements = 2147483645;

// One level of expand_amble's nesting, undone also when a refusal or an interrupt unwinds.
struct nesting_guard {
  nesting_guard() { brace_nesting++; }
  ~nesting_guard() { brace_nesting--; }
  nesting_guard(const nesting_guard &) = delete;
  nesting_guard &operator=(const nesting_guard &) = delete;
};

bool brace_whitespace(std::string_view text, std::size_t i) {
  return i >= text.size() || text[i] == ' ' || text[i] == '\t' || text[i] == '\n';
}

std::size_t advance_char(std::string_view text, std::size_t i, std::mbstate_t &state) {
  return i + mb_char_length(text, i, state);
}

// The memory this shell may still use, as far as the system tells: the physical memory, cut to
// the address-space and data limits.
std::uint64_t memory_available() {
  std::uint64_t avail = UINT64_MAX;
  long pages = sysconf(_SC_PHYS_PAGES);
  long pagesize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pagesize > 0)
    avail = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pagesize);
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit rl;
    if (getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
      avail = std::min<std::uint64_t>(avail, rl.rlim_cur);
  }
  return avail;
}

// Whether count words of about length bytes each can be held: the expansion's strings, then
// the word records and argument vectors made from them.
bool words_fit(std::uint64_t count, std::uint64_t length) {
  std::uint64_t per_word = 4 * (sizeof(std::string) + length + 1) + 64;
  std::uint64_t avail = memory_available();
  return count <= avail / per_word;
}

std::string format_element(std::int64_t value, int type, int width) {
  char buf[64];
  if (type == ST_CHAR) {
    char c = static_cast<char>(value & 0xff);
    // A lone backslash or backquote would be taken as quoting later on: keep it literal.
    if (c == '\\' || c == '`')
      return std::string{'\\', c};
    return std::string(1, c);
  }
  if (type == ST_ZINT)
    std::snprintf(buf, sizeof buf, "%0*" PRId64, width, value);
  else
    std::snprintf(buf, sizeof buf, "%" PRId64, value);
  return buf;
}

// Parses a 64-bit decimal at text[i], strtoimax-style; *end is left after it (at i when no
// digits). False on overflow.
bool parse_int64(std::string_view text, std::size_t i, std::int64_t *value, std::size_t *end) {
  std::string s(text.substr(i));
  char *ep = nullptr;
  errno = 0;
  std::intmax_t v = std::strtoimax(s.c_str(), &ep, 10);
  *end = i + static_cast<std::size_t>(ep - s.c_str());
  *value = static_cast<std::int64_t>(v);
  return errno != ERANGE;
}

bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a text of an integer asks for zero padding.
bool zero_padded(std::string_view s) {
  return (s.size() >= 2 && s[0] == '0') || (s.size() > 2 && s[0] == '-' && s[1] == '0');
}

string_vector brace_expand_internal(std::string_view text) {
  string_vector result{std::string()};
  std::string_view rest = text;
  // The postamble is expanded in turn by continuing the loop on it: the product is the same
  // and a long word of brace groups costs no stack.
  while (true) {
    std::size_t tlen = rest.size();
    std::size_t i = 0;
    int c = brace_gobbler(rest, tlen, &i, '{');
    while (c) {
      std::size_t j = i + 1;
      c = brace_gobbler(rest, tlen, &j, '}');
      if (c == 0) {
        i++;
        c = brace_gobbler(rest, tlen, &i, '{');
        continue;
      }
      break;
    }
    if (i >= tlen)
      return array_concat(std::move(result), {std::string(rest)});
    std::string_view preamble = rest.substr(0, i);
    std::size_t start = ++i;
    c = brace_gobbler(rest, tlen, &i, '}');
    if (c == 0)
      return array_concat(std::move(result), {std::string(rest)});
    std::string_view amble = rest.substr(start, i - start);

    // An amble without a separator outside backslash escapes may be a sequence term.
    std::mbstate_t state{};
    std::size_t k = 0;
    while (k < amble.size() && amble[k] != brace_arg_separator) {
      if (amble[k] == '\\' && k + 1 < amble.size())
        k++;
      k = advance_char(amble, k, state);
    }
    string_vector tack;
    if (k >= amble.size()) {
      tack = expand_seqterm(amble, amble.size());
      if (tack.empty()) {
        if (i + 1 >= tlen)
          return array_concat(std::move(result), {std::string(rest)});
        tack.push_back(std::string(rest.substr(start - 1, amble.size() + 2)));
      }
    } else {
      tack = expand_amble(amble, amble.size(), 0);
      if (tack.empty())
        throw brace_refused{};
    }
    result = array_concat(std::move(result), {std::string(preamble)});
    result = array_concat(std::move(result), std::move(tack));
    rest = rest.substr(i + 1);
    if (rest.empty())
      return result;
  }
}

} // namespace

int brace_gobbler(std::string_view text, std::size_t tlen, std::size_t *indx, int satisfy) {
  tlen = std::min(tlen, text.size());
  text = text.substr(0, tlen);
  int quoted = 0;
  int level = 0;
  int commas = satisfy == '}' ? 0 : 1;
  bool pass_next = false;
  std::mbstate_t state{};
  std::size_t i = *indx;
  int c = 0;
  auto next_is = [&](std::size_t at, char ch) { return at + 1 < tlen && text[at + 1] == ch; };
  while (i < tlen) {
    c = static_cast<unsigned char>(text[i]);
    if (pass_next) {
      pass_next = false;
      i = advance_char(text, i, state);
      continue;
    }
    if (c == '\\' && (quoted == 0 || quoted == '"' || quoted == '`')) {
      pass_next = true;
      i++;
      continue;
    }
    if (c == '$' && next_is(i, '{') && quoted != '\'') {
      pass_next = true;
      i++;
      if (quoted == 0)
        level++;
      continue;
    }
    bool subst = false;
    if (quoted) {
      if (c == quoted)
        quoted = 0;
      else if (quoted == '"' && c == '$' && next_is(i, '('))
        subst = true;
      if (!subst) {
        i = advance_char(text, i, state);
        continue;
      }
    }
    if (!subst && (c == '"' || c == '\'' || c == '`')) {
      quoted = c;
      i++;
      continue;
    }
    if (subst || ((c == '$' || c == '<' || c == '>') && next_is(i, '('))) {
      // The whole substitution is one unit; an unclosed one runs to the end of the text.
      std::size_t si = i + 2;
      int saved = no_longjmp_on_fatal_error;
      no_longjmp_on_fatal_error = 1;
      extract_command_subst(text, &si, XF_NO_ALLOC | XF_NO_LONGJMP);
      no_longjmp_on_fatal_error = saved;
      i = si;
      if (i >= tlen)
        break;
      i++;
      continue;
    }
    if (c == satisfy && level == 0 && quoted == 0 && commas > 0) {
      // A { standing alone between blanks is an ordinary character.
      if (c == '{' && (i == 0 || brace_whitespace(text, i - 1)) &&
          (brace_whitespace(text, i + 1) || text[i + 1] == '}')) {
        i++;
        continue;
      }
      break;
    }
    if (c == '{')
      level++;
    else if (c == '}' && level)
      level--;
    else if (satisfy == '}' && c == brace_arg_separator && level == 0)
      commas++;
    else if (satisfy == '}' && level == 0 && text.substr(i, 2) == ".." &&
             !(i + 2 < tlen && text[i + 2] == satisfy))
      commas++;
    i = advance_char(text, i, state);
  }
  *indx = std::min(i, tlen);
  return i < tlen ? c : 0;
}

string_vector brace_expand(std::string_view text) {
  if (brace_nesting > 0)
    return brace_expand_internal(text);
  try {
    return brace_expand_internal(text);
  } catch (const brace_refused &) {
    return {std::string(text)};
  }
}

string_vector expand_amble(std::string_view text, std::size_t tlen, int) {
  tlen = std::min(tlen, text.size());
  if (brace_nesting >= max_brace_nesting) {
    internal_error("brace expansion: braces nested too deeply");
    throw brace_refused{};
  }
  nesting_guard guard;
  string_vector result;
  std::size_t start = 0;
  std::size_t i = 0;
  for (int c = 1; c; start = ++i) {
    c = brace_gobbler(text, tlen, &i, brace_arg_separator);
    string_vector partial = brace_expand(text.substr(start, i - start));
    if (!words_fit(result.size() + partial.size(), 0)) {
      internal_error("brace expansion: cannot allocate memory for %.*s", static_cast<int>(tlen),
                     text.data());
      throw brace_refused{};
    }
    for (std::string &s : partial)
      result.push_back(std::move(s));
  }
  return result;
}

string_vector expand_seqterm(std::string_view text, std::size_t tlen) {
  text = text.substr(0, std::min(tlen, text.size()));
  std::size_t dots = text.find("..");
  if (dots == std::string_view::npos)
    return {};
  std::string_view lhs = text.substr(0, dots);
  std::string_view rhs = text.substr(dots + 2);
  if (lhs.empty() || rhs.empty())
    return {};

  std::intmax_t tl = 0;
  int lhs_t = ST_BAD;
  if (legal_number(lhs, &tl))
    lhs_t = ST_INT;
  else if (lhs.size() == 1 && is_letter(lhs[0]))
    lhs_t = ST_CHAR;

  int rhs_t = ST_BAD;
  std::int64_t tr = 0;
  std::size_t ep = 0;
  if (is_digit(rhs[0]) ||
      ((rhs[0] == '+' || rhs[0] == '-') && rhs.size() > 1 && is_digit(rhs[1]))) {
    if (parse_int64(rhs, 0, &tr, &ep) && (ep >= rhs.size() || rhs[ep] == '.'))
      rhs_t = ST_INT;
  } else if (is_letter(rhs[0]) && (rhs.size() == 1 || rhs[1] == '.')) {
    tr = static_cast<unsigned char>(rhs[0]);
    rhs_t = ST_CHAR;
    ep = 1;
  }

  std::int64_t incr = 1;
  std::size_t rhs_l = rhs.size();
  if (rhs_t != ST_BAD) {
    if (rhs.substr(ep, 2) == ".." && ep + 2 < rhs.size()) {
      std::size_t iend = 0;
      if (!parse_int64(rhs, ep + 2, &incr, &iend) || iend < rhs.size())
        rhs_t = ST_BAD;
    }
    rhs_l = ep;
  }

  if (lhs_t != rhs_t || lhs_t == ST_BAD)
    return {};

  std::int64_t lhs_v;
  std::int64_t rhs_v;
  int width = 1;
  int type = lhs_t;
  if (lhs_t == ST_CHAR) {
    lhs_v = static_cast<unsigned char>(lhs[0]);
    rhs_v = tr;
  } else {
    lhs_v = static_cast<std::int64_t>(tl);
    rhs_v = tr;
    int lhs_l = static_cast<int>(lhs.size());
    int rlen = static_cast<int>(rhs_l);
    if (zero_padded(lhs) || zero_padded(rhs.substr(0, rhs_l))) {
      width = std::max(lhs_l, rlen);
      type = ST_ZINT;
    }
  }
  return mkseq(lhs_v, rhs_v, incr, type, width);
}

string_vector mkseq(std::int64_t start, std::int64_t end, std::int64_t incr, int type, int width) {
  if (incr == 0)
    incr = 1;
  if (start > end && incr > 0) {
    incr = -incr;
  } else if (start < end && incr < 0) {
    if (incr == INT64_MIN)
      return {};
    incr = -incr;
  }
  std::int64_t diff;
  if (__builtin_sub_overflow(end, start, &diff) || diff < INT64_MIN + 3 || diff > INT64_MAX - 2)
    return {};
  std::uint64_t span =
      diff < 0 ? 0 - static_cast<std::uint64_t>(diff) : static_cast<std::uint64_t>(diff);
  std::uint64_t step =
      incr < 0 ? 0 - static_cast<std::uint64_t>(incr) : static_cast<std::uint64_t>(incr);
  std::uint64_t count = span / step + 1;
  if (count > static_cast<std::uint64_t>(max_sequence_elements))
    return {};
  if (!words_fit(count, static_cast<std::uint64_t>(std::max(width, 20)))) {
    internal_error("brace expansion: failed to allocate memory for %" PRIu64 " elements", count);
    return {};
  }
  string_vector result;
  result.reserve(count);
  std::int64_t value = start;
  for (std::uint64_t n = 0; n < count; n++) {
    check_termsig();
    if (interrupt_state)
      throw_to_top_level();
    result.push_back(format_element(value, type, width));
    if (n + 1 < count && __builtin_add_overflow(value, incr, &value))
      break;
  }
  return result;
}

string_vector array_concat(string_vector a, string_vector b) {
  if (a.empty())
    return b;
  if (b.empty())
    return a;
  if (a.size() == 1 && a[0].empty())
    return b;
  if (b.size() == 1 && b[0].empty())
    return a;
  if (b.size() == 1) {
    for (std::string &s : a)
      s.append(b[0]);
    return a;
  }
  std::uint64_t count = static_cast<std::uint64_t>(a.size()) * b.size();
  if (!words_fit(count, a[0].size() + b[0].size())) {
    internal_error("brace expansion: failed to allocate memory for %" PRIu64 " elements", count);
    throw brace_refused{};
  }
  string_vector result;
  result.reserve(count);
  for (const std::string &x : a)
    for (const std::string &y : b)
      result.push_back(x + y);
  return result;
}
