// Shell pattern matching: one matcher written over the character type, used for bytes and for
// wide characters, with the dispatch that picks between them.
#include "lib/glob/strmatch.h"

#include <cctype>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <langinfo.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/glob/xmbsrtowcs.h"
#include "lib/sh/mbutil.h"
#include "shlocale.h"

int glob_asciirange = 0;

namespace {

// Nested extended groups and groups in sequence recurse through the matcher; past this depth
// a pattern is answered with "no match" instead of running the stack out.
constexpr int max_extmatch_depth = 512;
int extmatch_depth = 0;
// How many times the depth limit refused a group; a result reached through a refusal depends
// on the depth it was asked at, so it is not remembered.
int depth_refusals = 0;

// A question asked of the matcher during one top-level match: which part of the pattern
// against which part of the subject, under which flags, and whether it was a group or the rest
// of a pattern after one.
struct memo_key {
  const void *p, *pe, *s, *se;
  int what;
  bool operator==(const memo_key &) const = default;
};

struct memo_hash {
  std::size_t operator()(const memo_key &k) const noexcept {
    std::uint64_t h = 0x9e3779b97f4a7c15u;
    for (const void *v : {k.p, k.pe, k.s, k.se}) {
      h ^= reinterpret_cast<std::uintptr_t>(v);
      h *= 0xff51afd7ed558ccdu;
      h ^= h >> 32;
    }
    return static_cast<std::size_t>(h ^ static_cast<std::uint64_t>(k.what));
  }
};

constexpr int memo_group = 0x100;
constexpr int memo_rest = 0x200;
// The answers found so far in the current top-level match. Stacked and nested extended groups
// ask the same questions from many split points; answering each once keeps the work
// polynomial of low degree in the subject's length instead of a power of the number of groups.
std::unordered_map<memo_key, int, memo_hash> match_memo;
// Past this many answers the table stops growing (it is only a cache), so memory stays bounded.
constexpr std::size_t max_memo_entries = std::size_t{1} << 18;
// Small tables are emptied in place between matches; larger ones are given back.
constexpr std::size_t kept_memo_entries = 1024;

// How many questions the current top-level match has asked. Most matches ask a few, which
// cost less than remembering them, so the table is used only once a match has asked this many.
int memo_questions = 0;
constexpr int memo_threshold = 64;

// Starts a top-level match with nothing remembered, and forgets its answers when it ends.
class [[nodiscard]] memo_scope {
public:
  memo_scope() noexcept { memo_questions = 0; }
  ~memo_scope() {
    if (match_memo.empty())
      return;
    if (match_memo.size() > kept_memo_entries)
      std::unordered_map<memo_key, int, memo_hash>().swap(match_memo);
    else
      match_memo.clear();
  }
  memo_scope(const memo_scope &) = delete;
  memo_scope &operator=(const memo_scope &) = delete;
};

// The answer to a question, computed once per top-level match.
template <class F>
int remembered(const void *p, const void *pe, const void *s, const void *se, int what,
               F &&compute) {
  if (++memo_questions <= memo_threshold)
    return compute();
  const memo_key key{p, pe, s, se, what};
  if (auto it = match_memo.find(key); it != match_memo.end())
    return it->second;
  const int refusals = depth_refusals;
  const int r = compute();
  if (refusals == depth_refusals && match_memo.size() < max_memo_entries)
    match_memo.emplace(key, r);
  return r;
}

// A name held in the row itself, so that the table holds no addresses for the loader to fill in
// at every start.
struct collsym_row {
  char name[21];
  unsigned char code;
};

// The POSIX names of the ASCII characters, for [. .] in brackets. Letters have no names.
const collsym_row posix_collsyms[] = {
    {"NUL", 0},
    {"SOH", 1},
    {"STX", 2},
    {"ETX", 3},
    {"EOT", 4},
    {"ENQ", 5},
    {"ACK", 6},
    {"alert", 7},
    {"BS", 8},
    {"backspace", 8},
    {"HT", 9},
    {"tab", 9},
    {"LF", 10},
    {"newline", 10},
    {"VT", 11},
    {"vertical-tab", 11},
    {"FF", 12},
    {"form-feed", 12},
    {"CR", 13},
    {"carriage-return", 13},
    {"SO", 14},
    {"SI", 15},
    {"DLE", 16},
    {"DC1", 17},
    {"DC2", 18},
    {"DC3", 19},
    {"DC4", 20},
    {"NAK", 21},
    {"SYN", 22},
    {"ETB", 23},
    {"CAN", 24},
    {"EM", 25},
    {"SUB", 26},
    {"ESC", 27},
    {"IS4", 28},
    {"FS", 28},
    {"IS3", 29},
    {"GS", 29},
    {"IS2", 30},
    {"RS", 30},
    {"IS1", 31},
    {"US", 31},
    {"space", 32},
    {"exclamation-mark", 33},
    {"quotation-mark", 34},
    {"number-sign", 35},
    {"dollar-sign", 36},
    {"percent-sign", 37},
    {"ampersand", 38},
    {"apostrophe", 39},
    {"left-parenthesis", 40},
    {"right-parenthesis", 41},
    {"asterisk", 42},
    {"plus-sign", 43},
    {"comma", 44},
    {"hyphen", 45},
    {"hyphen-minus", 45},
    {"minus", 45},
    {"dash", 45},
    {"period", 46},
    {"full-stop", 46},
    {"slash", 47},
    {"solidus", 47},
    {"zero", 48},
    {"one", 49},
    {"two", 50},
    {"three", 51},
    {"four", 52},
    {"five", 53},
    {"six", 54},
    {"seven", 55},
    {"eight", 56},
    {"nine", 57},
    {"colon", 58},
    {"semicolon", 59},
    {"less-than-sign", 60},
    {"equals-sign", 61},
    {"greater-than-sign", 62},
    {"question-mark", 63},
    {"commercial-at", 64},
    {"left-square-bracket", 91},
    {"backslash", 92},
    {"reverse-solidus", 92},
    {"right-square-bracket", 93},
    {"circumflex", 94},
    {"circumflex-accent", 94},
    {"underscore", 95},
    {"grave-accent", 96},
    {"left-brace", 123},
    {"left-curly-bracket", 123},
    {"vertical-line", 124},
    {"right-brace", 125},
    {"right-curly-bracket", 125},
    {"tilde", 126},
    {"DEL", 127},
};

// Slot 0 is never matched, so that a class's index is never 0.
const char cclass_name[][7] = {"",      "ascii", "alnum", "alpha", "blank",
                               "cntrl", "digit", "graph", "lower", "print",
                               "punct", "space", "upper", "word",  "xdigit"};
constexpr int n_cclass = sizeof cclass_name / sizeof cclass_name[0];

// The one-character buffers of the range comparison.
char coll_buf1[2];
char coll_buf2[2];
wchar_t coll_wbuf1[2];
wchar_t coll_wbuf2[2];

using uchar = unsigned char;

inline uchar fold_char(uchar c) {
  return std::isupper(c) ? static_cast<uchar>(std::tolower(c)) : c;
}
inline wchar_t fold_char(wchar_t c) {
  return std::iswupper(static_cast<wint_t>(c)) ? static_cast<wchar_t>(std::towlower(c)) : c;
}

template <class C> inline C fold(C c, int flags) {
  return (flags & PAT_CASEFOLD) ? fold_char(c) : c;
}

// The first c in [b, e), or e.
inline const uchar *find_char(const uchar *b, const uchar *e, uchar c) {
  const void *f = std::memchr(b, c, static_cast<std::size_t>(e - b));
  return f ? static_cast<const uchar *>(f) : e;
}
inline const wchar_t *find_char(const wchar_t *b, const wchar_t *e, wchar_t c) {
  const wchar_t *f = std::wmemchr(b, c, static_cast<std::size_t>(e - b));
  return f ? f : e;
}

template <class C> bool is_ext_op(C c) {
  return c == '+' || c == '*' || c == '?' || c == '@' || c == '!';
}

// Codes in brackets may lie one past a character ("names none" collating symbols), so they
// are folded only when they are characters.
inline long fold_code(long v, int flags, uchar) {
  return (v >= 0 && v <= 255) ? fold(static_cast<uchar>(v), flags) : v;
}
inline long fold_code(long v, int flags, wchar_t) {
  return v >= 0 ? fold(static_cast<wchar_t>(v), flags) : v;
}

int sign_of(long d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// Whether the collation order is that of the codes, as in the C locale; -1 until asked. A
// match compares many ranges under one locale, so each top-level match asks once at most.
int code_collation = -1;

bool ask_code_collation() {
  const char *name = std::setlocale(LC_COLLATE, nullptr);
  code_collation =
      name != nullptr && (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0);
  return code_collation != 0;
}

inline bool collates_by_code() {
  return code_collation >= 0 ? code_collation != 0 : ask_code_collation();
}

int rangecmp(long c1, long c2, bool forcecoll, uchar) {
  if (c1 == c2)
    return 0;
  if ((!forcecoll && glob_asciirange) || collates_by_code())
    return sign_of(c1 - c2);
  coll_buf1[0] = static_cast<char>(c1);
  coll_buf2[0] = static_cast<char>(c2);
  int r = std::strcoll(coll_buf1, coll_buf2);
  // Only identical bytes compare equal.
  return r != 0 ? r : sign_of(c1 - c2);
}

int rangecmp(long c1, long c2, bool forcecoll, wchar_t) {
  if (c1 == c2)
    return 0;
  if ((!forcecoll && glob_asciirange && c1 <= 255 && c2 <= 255) || collates_by_code())
    return sign_of(c1 - c2);
  coll_wbuf1[0] = static_cast<wchar_t>(c1);
  coll_wbuf2[0] = static_cast<wchar_t>(c2);
  return std::wcscoll(coll_wbuf1, coll_wbuf2);
}

// A single character member: in bytes only the same byte matches, whatever the collation.
inline bool in_range(long test, long low, long high, bool forcecoll, uchar tag) {
  if (low == high)
    return test == low;
  if ((!forcecoll && glob_asciirange) || collates_by_code())
    return low <= test && test <= high;
  return rangecmp(test, low, forcecoll, tag) >= 0 && rangecmp(test, high, forcecoll, tag) <= 0;
}
inline bool in_range(long test, long low, long high, bool forcecoll, wchar_t tag) {
  return rangecmp(test, low, forcecoll, tag) >= 0 && rangecmp(test, high, forcecoll, tag) <= 0;
}

template <class C> bool name_equals(const C *b, const C *e, const char *name) {
  for (; b < e; b++, name++)
    if (*name == '\0' || static_cast<long>(*b) != static_cast<uchar>(*name))
      return false;
  return *name == '\0';
}

// The code a collating-symbol name stands for, or -1 for none.
template <class C> long collsym(const C *b, const C *e) {
  for (const collsym_row &row : posix_collsyms)
    if (name_equals(b, e, row.name))
      return row.code;
  if (e - b == 1)
    return static_cast<long>(*b);
  return -1;
}

// -1 when the name is no class; else whether c is in it.
int is_cclass(uchar c, const uchar *b, const uchar *e) {
  int i = 1;
  while (i < n_cclass && !name_equals(b, e, cclass_name[i]))
    i++;
  if (i == n_cclass)
    return -1;
  switch (i) {
  case 1:
    return c <= 127;
  case 2:
    return std::isalnum(c) != 0;
  case 3:
    return std::isalpha(c) != 0;
  case 4:
    return std::isblank(c) != 0;
  case 5:
    return std::iscntrl(c) != 0;
  case 6:
    return std::isdigit(c) != 0;
  case 7:
    return std::isgraph(c) != 0;
  case 8:
    return std::islower(c) != 0;
  case 9:
    return std::isprint(c) != 0;
  case 10:
    return std::ispunct(c) != 0;
  case 11:
    return std::isspace(c) != 0;
  case 12:
    return std::isupper(c) != 0;
  case 13:
    return std::isalnum(c) || c == '_';
  default:
    return std::isxdigit(c) != 0;
  }
}

int is_cclass(wchar_t wc, const wchar_t *b, const wchar_t *e) {
  // Class names are short; a longer one, or one without a multibyte form, is no class.
  char name[64];
  std::size_t len = 0;
  std::mbstate_t state{};
  for (const wchar_t *w = b; w < e; w++) {
    char mb[MB_LEN_MAX];
    std::size_t n = std::wcrtomb(mb, *w, &state);
    if (n == static_cast<std::size_t>(-1) || len + n >= sizeof name)
      return -1;
    std::memcpy(name + len, mb, n);
    len += n;
  }
  name[len] = '\0';
  wint_t c = static_cast<wint_t>(wc);
  if (std::strcmp(name, "word") == 0)
    return std::iswalnum(c) || wc == L'_';
  std::wctype_t type = std::wctype(name);
  if (type == 0) {
    if (std::strcmp(name, "ascii") == 0) {
      int b1 = std::wctob(c);
      return b1 >= 0 && b1 <= 127;
    }
    return -1;
  }
  return std::iswctype(c, type) != 0;
}

// The first "<mark>]" at or after p, or null.
template <class C> const C *find_close(const C *p, C mark) {
  for (; *p; p++)
    if (p[0] == mark && p[1] == ']')
      return p;
  return nullptr;
}

template <class C> const C *patscan(const C *string, const C *end, int delim) {
  if (string == end)
    return nullptr;
  int pnest = 0;
  // 0 outside brackets; 1 just after "["; 2 after "[!" or "[^"; 3 among the members.
  int bstate = 0;
  C closing = 0; // inside [: [. [=, the mark that closes it before "]"
  for (const C *s = string; *s; s++) {
    if (s >= end)
      return end;
    C c = *s;
    if (c == '\\') {
      if (*++s == 0)
        return nullptr;
      if (bstate)
        bstate = 3;
      continue;
    }
    if (bstate == 0) {
      if (c == '[')
        bstate = 1;
      else if (c == '(')
        pnest++;
      else if (c == ')') {
        if (pnest == 0)
          return s + 1;
        pnest--;
      } else if (c == '|' && delim == '|' && pnest == 0)
        return s + 1;
      continue;
    }
    if (closing) {
      if (c == closing && s[1] == ']') {
        s++;
        closing = 0;
      }
      continue;
    }
    if (bstate == 1 && (c == '!' || c == '^')) {
      bstate = 2;
      continue;
    }
    if (bstate != 3) {
      bstate = 3;
      if (c == ']')
        continue;
    }
    if (c == '[' && (s[1] == ':' || s[1] == '.' || s[1] == '=')) {
      closing = *++s;
      continue;
    }
    if (c == ']')
      bstate = 0;
  }
  return nullptr;
}

// The bracket expression after "[" at p, tested against `test`: the pattern position after the
// expression, or null for no match. With `scan`, nothing is tested and the result is where
// the expression ends as its members are read (null when it is not terminated).
template <class C> const C *brackmatch(const C *p, C test, int flags, bool scan) {
  const C tag = 0;
  const C *savep = p;
  const bool noesc = (flags & PAT_NOESCAPE) != 0;
  const C *q = nullptr;
  const C *close = nullptr;
  long low = 0, high = 0;
  bool forcecoll = false;
  bool negate = false;
  C c = 0;
  int depth = 0;

  test = fold(test, flags);
  if (*p == '!' || *p == '^') {
    negate = true;
    p++;
  }
  c = *p++;
  for (;;) {
    low = c;
    forcecoll = false;
    if (c == '[' && p[0] == '=' && p[1] != 0 && p[2] == '=' && p[3] == ']') {
      long pc = fold_code(static_cast<long>(p[1]), flags, tag);
      p += 4;
      if (!scan && rangecmp(static_cast<long>(test), pc, true, tag) == 0) {
        q = p;
        goto matched;
      }
      c = *p++;
      if (c == 0)
        goto unterminated;
      if (c == ']')
        goto ended;
      continue;
    }
    if (c == '[' && p[0] == ':') {
      close = find_close(p + 1, static_cast<C>(':'));
      int r = close ? is_cclass(test, p + 1, close) : -1;
      if (r >= 0) {
        p = close + 2;
        if (!scan && r == 1) {
          q = p;
          goto matched;
        }
        c = *p++;
        if (c == 0)
          goto unterminated;
        if (c == ']')
          goto ended;
        continue;
      }
      // Not a class: the "[" is dropped and what follows it are members.
      c = *p++;
      continue;
    }
    if (c == '[' && p[0] == '.' && (close = find_close(p + 1, static_cast<C>('.')))) {
      long sym = collsym(p + 1, close);
      low = sym >= 0 ? sym : static_cast<long>(test) + 1;
      forcecoll = true;
      p = close + 2;
    } else if (!noesc && c == '\\') {
      if (*p == 0)
        return nullptr;
      low = *p++;
    }
    low = high = fold_code(low, flags, tag);
    if (c == 0)
      goto unterminated;
    c = *p++;
    if ((flags & PAT_PATHNAME) && c == '/')
      return nullptr;
    if (c == '-' && *p != ']') {
      const C *hp = p;
      if (*hp == 0)
        goto unterminated;
      bool escaped = false;
      if (!noesc && *hp == '\\') {
        if (*++hp == 0)
          return nullptr;
        escaped = true;
      }
      high = *hp;
      p = hp + 1;
      if (!escaped && *hp == '[' && hp[1] == '.' &&
          (close = find_close(hp + 2, static_cast<C>('.')))) {
        long sym = collsym(hp + 2, close);
        high = sym >= 0 ? sym : static_cast<long>(test) - 1;
        forcecoll = true;
        p = close + 2;
      }
      high = fold_code(high, flags, tag);
      c = *p++;
      // A reversed range holds no character (collation is transitive), so the test alone
      // leaves it matching nothing while the members after it still count.
      if (!scan && in_range(static_cast<long>(test), low, high, forcecoll, tag)) {
        q = p - 1;
        goto matched;
      }
    } else if (!scan && in_range(static_cast<long>(test), low, high, forcecoll, tag)) {
      q = p - 1;
      goto matched;
    }
    if (c == ']')
      goto ended;
  }

matched:
  // Pass over the rest of the expression, minding nested [: [. [= and escapes.
  depth = 1;
  while (depth > 0) {
    C c2 = *q++;
    if (c2 == 0)
      goto unterminated;
    if (c2 == '[' && (*q == '=' || *q == ':' || *q == '.'))
      depth++;
    else if (c2 == ']')
      depth--;
    else if (!noesc && c2 == '\\') {
      if (*q == 0)
        return nullptr;
      q++;
    }
  }
  return negate ? nullptr : q;

ended:
  return (negate || scan) ? p : nullptr;

unterminated:
  // An unclosed "[" stands for itself.
  return (!scan && test == '[') ? savep : nullptr;
}

template <class C>
int gmatch(const C *string, const C *se, const C *pattern, const C *pe, int flags);

int strcompare(const uchar *p, const uchar *pe, const uchar *s, const uchar *se) {
  if (pe - p != se - s)
    return 1;
  std::string a(reinterpret_cast<const char *>(p), pe - p);
  std::string b(reinterpret_cast<const char *>(s), se - s);
  return std::strcoll(a.c_str(), b.c_str()) == 0 ? 0 : 1;
}

int strcompare(const wchar_t *p, const wchar_t *pe, const wchar_t *s, const wchar_t *se) {
  if (pe - p != se - s)
    return 1;
  std::wstring a(p, pe - p);
  std::wstring b(s, se - s);
  return std::wcscoll(a.c_str(), b.c_str()) == 0 ? 0 : 1;
}

// The end of a bracket expression at p (just after "[") whose members hold no "[" or "]"
// other than its first member and well-formed classes, equivalence classes and collating
// symbols, so that every way the matcher reads it ends at the same "]"; null for any other.
template <class C> const C *plain_bracket_end(const C *p, const C *e) {
  if (p < e && (*p == '!' || *p == '^'))
    p++;
  if (p < e && *p == ']')
    p++;
  while (p < e) {
    C c = *p++;
    if (c == ']')
      return p;
    // A range's high end is one character: "[:" or "[=" there are plain members, which this
    // quick reading would take for a class, so such brackets are left to the matcher.
    if (c == '-' && p + 1 < e && *p == '[' && p[1] != '.')
      return nullptr;
    if (c == '\\') {
      if (p == e)
        return nullptr;
      p++;
    } else if (c == '[') {
      if (p == e || (*p != ':' && *p != '.' && *p != '='))
        return nullptr;
      C mark = *p++;
      const C *name = p;
      while (p < e && *p != '[' && *p != ']' && !(*p == mark && p + 1 < e && p[1] == ']'))
        p++;
      if (p + 1 >= e || *p != mark)
        return nullptr;
      if (mark == ':' && is_cclass(C{0}, name, p) < 0)
        return nullptr;
      if (mark == '=' && p - name != 1)
        return nullptr;
      if (mark == '.' && p == name)
        return nullptr;
      p += 2;
    }
  }
  return nullptr;
}

// The number of characters every match of the alternative b..e has, when each of its parts
// matches exactly one character; -1 otherwise.
template <class C> long fixed_length(const C *b, const C *e) {
  long len = 0;
  for (const C *p = b; p < e; len++) {
    C c = *p++;
    if (c == '*' || (is_ext_op(c) && p < e && *p == '('))
      return -1;
    if (c == '\\') {
      if (p == e)
        return -1;
      p++;
    } else if (c == '[') {
      p = plain_bracket_end(p, e);
      if (p == nullptr)
        return -1;
    }
  }
  return len;
}

class [[nodiscard]] depth_guard {
public:
  depth_guard() noexcept { extmatch_depth++; }
  ~depth_guard() { extmatch_depth--; }
  depth_guard(const depth_guard &) = delete;
  depth_guard &operator=(const depth_guard &) = delete;
  bool too_deep() const noexcept { return extmatch_depth > max_extmatch_depth; }
};

template <class C>
int extmatch_group(C xc, const C *s, const C *se, const C *p, const C *pe, int flags);

// The extended group whose "(" is at p, operator xc (the character before p), against the
// subject s..se followed by the rest of the pattern up to pe.
template <class C> int extmatch(C xc, const C *s, const C *se, const C *p, const C *pe, int flags) {
  return remembered(p, pe, s, se, flags | memo_group,
                    [&] { return extmatch_group(xc, s, se, p, pe, flags); });
}

template <class C>
int extmatch_group(C xc, const C *s, const C *se, const C *p, const C *pe, int flags) {
  depth_guard guard;
  if (guard.too_deep()) {
    depth_refusals++;
    return 1;
  }
  const C *prest = patscan(p + 1, pe, 0);
  if (prest == nullptr)
    return strcompare(p - 1, pe, s, se);
  const int later_flags = flags & ~PAT_PERIOD;
  const std::size_t len = static_cast<std::size_t>(se - s);

  // Calls f(alternative start, alternative end) for each alternative until f gives true.
  auto any_alternative = [&](auto &&f) {
    for (const C *psub = p + 1;;) {
      const C *pnext = patscan(psub, pe, '|');
      if (pnext == nullptr)
        return false;
      if (f(psub, pnext - 1))
        return true;
      if (pnext >= prest)
        return false;
      psub = pnext;
    }
  };
  auto rest_matches = [&](std::size_t i) {
    const int fl = i == 0 ? flags : later_flags;
    if (prest == pe)
      return s + i == se || ((fl & PAT_LEADING_DIR) && s[i] == '/');
    return remembered(prest, pe, s + i, se, fl | memo_rest,
                      [&] { return gmatch(s + i, se, prest, pe, fl); }) == 0;
  };

  switch (xc) {
  case '+':
  case '*': {
    // Any number of occurrences, found by marking every position that a chain of
    // occurrences reaches, so that long subjects do not nest one call per occurrence.
    unsigned char local[256];
    std::vector<unsigned char> heap;
    unsigned char *reached = local;
    if (len + 1 > sizeof local) {
      heap.assign(len + 1, 0);
      reached = heap.data();
    } else {
      std::memset(local, 0, len + 1);
    }
    for (std::size_t i = 0; i <= len; i++) {
      if (!(i == 0 || reached[i]))
        continue;
      if ((reached[i] || xc == '*') && rest_matches(i))
        return 0;
      const int fl = i == 0 ? flags : later_flags;
      any_alternative([&](const C *b, const C *e) {
        long fixed = (flags & PAT_LEADING_DIR) ? -1 : fixed_length(b, e);
        std::size_t from = i, to = len;
        if (fixed >= 0) {
          if (i + fixed > len)
            return false;
          from = to = i + fixed;
        }
        for (std::size_t j = from; j <= to; j++)
          if (!reached[j] && gmatch(s + i, s + j, b, e, fl) == 0)
            reached[j] = 1;
        return false;
      });
      if (i == 0 && xc == '+' && reached[0] && rest_matches(0))
        return 0;
    }
    return 1;
  }
  case '?':
  case '@': {
    if (xc == '?' && rest_matches(0))
      return 0;
    const std::size_t first = prest == pe ? len : 0;
    return any_alternative([&](const C *b, const C *e) {
      for (std::size_t j = first; j <= len; j++)
        if (gmatch(s, s + j, b, e, flags) == 0 && rest_matches(j))
          return true;
      return false;
    })
               ? 0
               : 1;
  }
  default: {
    // "!": some split where no alternative matches the first part and the rest the second.
    const std::size_t first = (prest == pe && !(flags & PAT_LEADING_DIR)) ? len : 0;
    for (std::size_t j = first; j <= len; j++) {
      bool any = any_alternative(
          [&](const C *b, const C *e) { return gmatch(s, s + j, b, e, flags) == 0; });
      if (!any && rest_matches(j))
        return 0;
    }
    return 1;
  }
  }
}

// The matcher proper: 0 for a match of string..se by pattern..pe, else 1. A "*" is handled by
// remembering where to resume, so only extended groups nest calls.
template <class C>
int gmatch(const C *string, const C *se, const C *pattern, const C *pe, int flags) {
  if (string == nullptr || pattern == nullptr)
    return 1;
  const bool ext = (flags & PAT_EXTENDED) != 0;
  const C *p = pattern;
  const C *n = string;
  // After a "*": the pattern to resume with, the next subject position to try, and the
  // character that must be there for a try to be worth making.
  const C *star_p = nullptr;
  const C *star_n = nullptr;
  C key = 0;
  bool use_key = false;

  auto period_forbids = [&](const C *at) {
    return (flags & PAT_PERIOD) && at < se && *at == '.' &&
           (at == string || ((flags & PAT_PATHNAME) && at[-1] == '/'));
  };
  // Resumes after the last "*" at the first subject position from `from` on where the rest
  // may match; false when none is left.
  auto resume_from = [&](const C *from) {
    if (from > se)
      return false;
    if (!use_key) {
      star_n = from;
    } else if (!(flags & PAT_CASEFOLD)) {
      star_n = find_char(from, se, key);
      if (star_n == se)
        return false;
    } else {
      for (star_n = from; star_n < se && fold(*star_n, flags) != key; star_n++)
        ;
      if (star_n == se)
        return false;
    }
    p = star_p;
    n = star_n;
    return true;
  };
  auto backtrack = [&]() { return star_p != nullptr && resume_from(star_n + 1); };

  for (;;) {
    if (p >= pe) {
      if (n == se || ((flags & PAT_LEADING_DIR) && *n == '/'))
        return 0;
      if (backtrack())
        continue;
      return 1;
    }
    C c = fold(*p++, flags);
    if (ext && p < pe && *p == '(' && is_ext_op(c)) {
      if (extmatch(c, n, se, p, pe, n == string ? flags : flags & ~PAT_PERIOD) == 0)
        return 0;
      if (backtrack())
        continue;
      return 1;
    }
    bool ok = true;
    switch (c) {
    case '?':
      ok = n < se && !(*n == '/' && (flags & PAT_PATHNAME)) && !period_forbids(n);
      break;
    case '[':
      if (n == se || period_forbids(n)) {
        ok = false;
      } else if (const C *np = brackmatch(p, *n, flags, false)) {
        p = np;
      } else {
        ok = false;
      }
      break;
    case '\\': {
      C lit = c;
      if (!(flags & PAT_NOESCAPE)) {
        if (p >= pe) {
          ok = false;
          break;
        }
        lit = fold(*p++, flags);
      }
      ok = n < se && fold(*n, flags) == lit;
      break;
    }
    case '*': {
      if (p >= pe)
        return 0;
      if (period_forbids(n)) {
        ok = false;
        break;
      }
      // The run of "*" and "?" after the first "*" collapses into it.
      while (p < pe && (*p == '?' || *p == '*')) {
        C rc = *p++;
        if (ext && p < pe && *p == '(') {
          for (const C *t = n; t < se; t++)
            if (extmatch(rc, t, se, p, pe, flags) == 0)
              return 0;
          const C *end = patscan(p + 1, pe, 0);
          p = end ? end : pe;
          continue;
        }
        if (rc == '?') {
          if (n == se || (*n == '/' && (flags & PAT_PATHNAME))) {
            ok = false;
            break;
          }
          n++;
        }
      }
      if (!ok)
        break;
      if (p >= pe)
        return 0;
      flags &= ~PAT_PERIOD;
      star_p = p;
      C first = *p;
      use_key = first != '[' && !(ext && is_ext_op(first) && p + 1 < pe && p[1] == '(');
      key = fold((first == '\\' && !(flags & PAT_NOESCAPE) && p + 1 < pe) ? p[1] : first, flags);
      if (resume_from(n))
        continue;
      return 1;
    }
    default:
      ok = n < se && fold(*n, flags) == c;
      break;
    }
    if (!ok) {
      if (backtrack())
        continue;
      return 1;
    }
    n++;
  }
}

template <class C> std::size_t length_of(const C *s) {
  const C *e = s;
  while (*e)
    e++;
  return static_cast<std::size_t>(e - s);
}

} // namespace

namespace {

int match_bytes(const char *pattern, std::size_t plen, std::string_view string, int flags) {
  code_collation = -1;
  memo_scope memo;
  const uchar *s = reinterpret_cast<const uchar *>(string.data());
  const uchar *p = reinterpret_cast<const uchar *>(pattern);
  return gmatch(s, s + string.size(), p, p + plen, flags);
}

} // namespace

int internal_strmatch(const char *pattern, const char *string, int flags) {
  if (pattern == nullptr || string == nullptr)
    return 1;
  return match_bytes(pattern, std::strlen(pattern), string, flags);
}

int internal_wstrmatch(const wchar_t *pattern, const wchar_t *string, int flags) {
  if (pattern == nullptr || string == nullptr)
    return 1;
  code_collation = -1;
  memo_scope memo;
  return gmatch(string, string + std::wcslen(string), pattern, pattern + std::wcslen(pattern),
                flags);
}

pattern_matcher::pattern_matcher(const char *pattern, int flags)
    : pattern_(pattern), length_(std::strlen(pattern)), flags_(flags),
      multibyte_(locale_mb_cur_max > 1 && mbsmbchar(std::string_view(pattern, length_))) {}

int pattern_matcher::match(std::string_view subject) {
  // Text without multibyte characters is matched as bytes; so is text that cannot be
  // converted.
  if (locale_mb_cur_max == 1 || (!multibyte_ && mbsmbchar(subject) == nullptr))
    return match_bytes(pattern_, length_, subject, flags_);
  if (!wide_tried_) {
    wide_tried_ = true;
    wide_ok_ = xdupmbstowcs(&wide_, nullptr, std::string_view(pattern_, length_)) !=
               static_cast<std::size_t>(-1);
  }
  std::wstring wsubject;
  if (!wide_ok_ || xdupmbstowcs(&wsubject, nullptr, subject) == static_cast<std::size_t>(-1))
    return match_bytes(pattern_, length_, subject, flags_);
  return internal_wstrmatch(wide_.c_str(), wsubject.c_str(), flags_);
}

bool plain_ends_pattern::set(std::string_view pattern, int flags) {
  // Case folding and the leading-directory rule change what a plain character matches.
  if (flags & (PAT_CASEFOLD | PAT_LEADING_DIR))
    return false;
  const std::size_t star = pattern.find('*');
  const std::string_view head = pattern.substr(0, star);
  const std::string_view tail = star == std::string_view::npos ? "" : pattern.substr(star + 1);
  // None of the characters that are special anywhere, or before "(" with extglob.
  constexpr std::string_view special = "*?[\\+@!(";
  if (head.find_first_of(special) != std::string_view::npos ||
      tail.find_first_of(special) != std::string_view::npos)
    return false;
  if (locale_mb_cur_max > 1 && std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    return false;
  pattern_ = pattern;
  flags_ = flags;
  head_ = head.size();
  tail_ = tail.size();
  star_ = star != std::string_view::npos;
  return true;
}

// The head matches the subject's start; a "*" that ends the pattern takes the rest whatever it
// holds; one before the tail takes any text but a leading period under PAT_PERIOD (at the
// start, or after a "/" with PAT_PATHNAME), and the tail matches the subject's end.
int plain_ends_pattern::match(std::string_view subject) const {
  // The ends are short: a loop compares them in fewer instructions than a call would.
  auto same = [](const char *a, const char *b, std::size_t n) {
    for (std::size_t i = 0; i < n; i++)
      if (a[i] != b[i])
        return false;
    return true;
  };
  if (subject.size() < head_ + tail_ || !same(subject.data(), pattern_.data(), head_))
    return 1;
  if (!star_)
    return subject.size() == head_ ? 0 : 1;
  if (tail_ == 0)
    return 0;
  if ((flags_ & PAT_PERIOD) && subject[head_] == '.' &&
      (head_ == 0 || ((flags_ & PAT_PATHNAME) && pattern_[head_ - 1] == '/')))
    return 1;
  return same(subject.data() + subject.size() - tail_, pattern_.data() + head_ + 1, tail_) ? 0 : 1;
}

int xstrmatch(const char *pattern, const char *string, int flags) {
  if (pattern == nullptr || string == nullptr)
    return 1;
  return pattern_matcher(pattern, flags).match(string);
}

int strmatch(const char *pattern, const char *string, int flags) {
  if (pattern == nullptr || string == nullptr)
    return 1;
  return xstrmatch(pattern, string, flags);
}

int wcsmatch(const wchar_t *pattern, const wchar_t *string, int flags) {
  if (pattern == nullptr || string == nullptr)
    return 1;
  return internal_wstrmatch(pattern, string, flags);
}

const char *glob_patscan(const char *string, const char *end, int delim) {
  return patscan(string, end, delim);
}

const wchar_t *glob_patscan_wc(const wchar_t *string, const wchar_t *end, int delim) {
  return patscan(string, end, delim);
}

const char *glob_bracket_end(const char *p) {
  const uchar *e = brackmatch(reinterpret_cast<const uchar *>(p), uchar{0}, 0, true);
  return e ? p + (e - reinterpret_cast<const uchar *>(p)) : nullptr;
}

const wchar_t *glob_bracket_end_wc(const wchar_t *p) { return brackmatch(p, L'\0', 0, true); }
