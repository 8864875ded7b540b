// Word expansion: pattern matching on parts of a string, for prefix and suffix removal and
// pattern substitution, in byte or wide-character form.
#include <cwchar>
#include <vector>

#include "lib/glob/gmisc.h"
#include "lib/glob/strmatch.h"
#include "lib/glob/xmbsrtowcs.h"
#include "lib/sh/mbutil.h"
#include "shlocale.h"
#include "subst.h"

namespace {

int match_flags() { return extended_glob ? PAT_EXTENDED : 0; }

int do_match(const char *pat, const char *s) { return strmatch(pat, s, match_flags()); }
int do_match(const wchar_t *pat, const wchar_t *s) { return wcsmatch(pat, s, match_flags()); }
int fixed_match_length(const char *pat) { return umatchlen(pat, 0); }
int fixed_match_length(const wchar_t *pat) { return wmatchlen(pat, 0); }
int may_start_at(const char *pat, const char *s) { return match_pattern_char(pat, s); }
int may_start_at(const wchar_t *pat, const wchar_t *s) { return match_pattern_wchar(pat, s); }

// Whether the pattern matches buf[i, j): the buffer is ended at j for the moment, so that no
// try copies the text.
template <class C>
bool matches_between(std::basic_string<C> &buf, const C *pat, std::size_t i, std::size_t j) {
  C saved = buf[j];
  buf[j] = C{0};
  bool r = do_match(pat, buf.c_str() + i) == 0;
  buf[j] = saved;
  return r;
}

// Whether any part of buf from `from` on can match: one match of the pattern between stars.
template <class C>
bool may_match_somewhere(const std::basic_string<C> &buf, std::size_t from,
                         const std::basic_string<C> &pat) {
  std::basic_string<C> starred;
  starred.reserve(pat.size() + 2);
  if (pat[0] != '*' || (extended_glob && pat.size() > 1 && pat[1] == '('))
    starred += C{'*'};
  starred += pat;
  if (pat.back() != '*' || (pat.size() > 1 && pat[pat.size() - 2] == '\\'))
    starred += C{'*'};
  return do_match(starred.c_str(), buf.c_str() + from) == 0;
}

// The compiled facts about a pattern that every search with it shares.
template <class C> struct prepared_pattern {
  const std::basic_string<C> &text;
  int mlen;
};

// The match of `type` in buf from position `from` on (positions are characters of C): the
// leftmost start and there the longest end; the longest prefix; the longest suffix. Positions
// where no match can begin are passed over, and a pattern whose matches all have one length
// is tried at that length only.
template <class C>
bool match_positions(std::basic_string<C> &buf, std::size_t from, const prepared_pattern<C> &pp,
                     int type, std::size_t *sp, std::size_t *ep) {
  const C *pat = pp.text.c_str();
  const std::size_t len = buf.size();
  const int mlen = pp.mlen;
  if (mlen >= 0 && from + static_cast<std::size_t>(mlen) > len)
    return false;
  switch (type) {
  case MF_ANYWHERE:
    for (std::size_t i = from; i <= len; i++) {
      if (!may_start_at(pat, buf.c_str() + i))
        continue;
      if (mlen >= 0) {
        if (i + mlen > len)
          return false;
        if (matches_between(buf, pat, i, i + mlen)) {
          *sp = i;
          *ep = i + mlen;
          return true;
        }
        continue;
      }
      for (std::size_t j = len + 1; j-- > i;)
        if (matches_between(buf, pat, i, j)) {
          *sp = i;
          *ep = j;
          return true;
        }
    }
    return false;
  case MF_AT_START:
    if (!may_start_at(pat, buf.c_str() + from))
      return false;
    for (std::size_t j = (mlen >= 0 ? from + mlen : len) + 1; j-- > from;) {
      if (matches_between(buf, pat, from, j)) {
        *sp = from;
        *ep = j;
        return true;
      }
      if (mlen >= 0)
        break;
    }
    return false;
  case MF_AT_END:
    for (std::size_t i = mlen >= 0 ? len - mlen : from; i <= len; i++) {
      if (do_match(pat, buf.c_str() + i) == 0) {
        *sp = i;
        *ep = len;
        return true;
      }
      if (mlen >= 0)
        break;
    }
    return false;
  default:
    return false;
  }
}

// A subject and its pattern in the form they are matched in: wide characters when either
// holds a multibyte character (in a multibyte locale) and both convert, else bytes. Offsets
// map character positions back to bytes.
struct match_subject {
  bool wide = false;
  std::string bytes;
  std::string bpat;
  std::wstring wtext;
  std::wstring wpat;
  std::vector<std::size_t> offsets;

  match_subject(std::string_view string, std::string_view pattern) {
    if (locale_mb_cur_max > 1 && (mbsmbchar(string) != nullptr || mbsmbchar(pattern) != nullptr) &&
        xdupmbstowcs(&wpat, nullptr, pattern) != static_cast<std::size_t>(-1) &&
        xdupmbstowcs(&wtext, &offsets, string) != static_cast<std::size_t>(-1)) {
      wide = true;
      return;
    }
    wpat.clear();
    bytes.assign(string);
    bpat.assign(pattern);
  }
  std::size_t length() const { return wide ? wtext.size() : bytes.size(); }
  // The byte offset of character position p.
  std::size_t byte_at(std::size_t p) const { return wide ? offsets[p] : p; }
};

} // namespace

int match_pattern(std::string_view string, std::string_view pattern, int type, std::size_t *sp,
                  std::size_t *ep) {
  if (string.empty() || pattern.empty())
    return 0;
  match_subject m(string, pattern);
  std::size_t s, e;
  bool found;
  if (m.wide) {
    if (m.wtext.empty() || m.wpat.empty() || !may_match_somewhere(m.wtext, 0, m.wpat))
      return 0;
    prepared_pattern<wchar_t> pp{m.wpat, fixed_match_length(m.wpat.c_str())};
    found = match_positions(m.wtext, 0, pp, type, &s, &e);
  } else {
    if (!may_match_somewhere(m.bytes, 0, m.bpat))
      return 0;
    prepared_pattern<char> pp{m.bpat, fixed_match_length(m.bpat.c_str())};
    found = match_positions(m.bytes, 0, pp, type, &s, &e);
  }
  if (!found)
    return 0;
  *sp = m.byte_at(s);
  *ep = m.byte_at(e);
  return 1;
}

namespace {

// The substitution loop over one form of the subject: the string is converted once and every
// search resumes where the last match ended, so that replacing every match of a fixed-length
// pattern is linear in the string's length.
template <class C>
void substitute(match_subject &m, std::basic_string<C> &text, const std::basic_string<C> &pat,
                std::string_view string, std::string_view replacement, int mflags,
                std::string &result) {
  const int mtype = mflags & MF_TYPE_MASK;
  const bool global = (mflags & MF_GLOBAL) && mtype == MF_ANYWHERE;
  const prepared_pattern<C> pp{pat, fixed_match_length(pat.c_str())};
  const std::size_t len = text.size();
  std::size_t pos = 0;
  // One match between stars rejects a subject that holds no match at all. Where matches vary
  // in length each search costs as much as this test anyway, so it is repeated there.
  bool checked = false;
  while (pos <= len && !(pos == len && len == 0)) {
    if (!checked || pp.mlen < 0) {
      if (!may_match_somewhere(text, pos, pat))
        break;
      checked = true;
    }
    std::size_t s, e;
    if (!match_positions(text, pos, pp, mtype, &s, &e))
      break;
    const std::size_t bpos = m.byte_at(pos), bs = m.byte_at(s), be = m.byte_at(e);
    result.append(string.substr(bpos, bs - bpos));
    result.append(replacement);
    pos = e;
    if (!global)
      break;
    if (s == e) {
      // An empty match: the character there is kept and the search moves one on.
      if (pos >= len)
        break;
      result.append(string.substr(be, m.byte_at(pos + 1) - be));
      pos++;
    }
    if (pos >= len)
      break;
  }
  if (pos < len)
    result.append(string.substr(m.byte_at(pos)));
}

} // namespace

std::string pat_subst(std::string_view string, std::string_view pattern,
                      std::string_view replacement, int mflags) {
  const int mtype = mflags & MF_TYPE_MASK;
  if (pattern.empty() && (mtype == MF_AT_START || mtype == MF_AT_END)) {
    std::string result;
    result.reserve(string.size() + replacement.size());
    if (mtype == MF_AT_START)
      result.append(replacement).append(string);
    else
      result.append(string).append(replacement);
    return result;
  }
  // An empty pattern never matches anywhere, and an empty subject never matches.
  if (pattern.empty() || string.empty())
    return std::string(string);
  std::string result;
  result.reserve(64);
  match_subject m(string, pattern);
  if (m.wide)
    substitute(m, m.wtext, m.wpat, string, replacement, mflags, result);
  else
    substitute(m, m.bytes, m.bpat, string, replacement, mflags, result);
  return result;
}

namespace {

// Whether c has a meaning of its own somewhere in a pattern.
template <class C> bool pattern_char(C c) {
  switch (c) {
  case '*':
  case '?':
  case '[':
  case ']':
  case '\\':
  case '(':
  case ')':
  case '|':
  case '!':
  case '+':
  case '@':
    return true;
  default:
    return false;
  }
}

// The last character of a pattern when it can only match itself, else 0.
template <class C> C literal_end(const std::basic_string<C> &pat) {
  if (pat.empty() || pattern_char(pat.back()))
    return C{0};
  // A backslash before it only quotes it: it is still itself.
  return pat.back();
}

// The first character of a pattern when it can only match itself, else 0.
template <class C> C literal_start(const std::basic_string<C> &pat) {
  return pat.empty() || pattern_char(pat[0]) ? C{0} : pat[0];
}

// The part of buf that removing the pattern as op says leaves, as [first, second) in
// character positions; none when nothing matched. buf is ended at each cut for the moment.
template <class C>
std::optional<std::pair<std::size_t, std::size_t>>
remove_xpattern(std::basic_string<C> &buf, const std::basic_string<C> &pat, int op) {
  const std::size_t len = buf.size();
  // A pattern that ends (for a prefix) or starts (for a suffix) with an ordinary character
  // matches only text that ends or starts with it: the other cuts need no try.
  const C last = literal_end(pat), first = literal_start(pat);
  auto prefix_at = [&](std::size_t p) {
    return (last == C{0} || (p > 0 && buf[p - 1] == last)) &&
           matches_between(buf, pat.c_str(), 0, p);
  };
  auto suffix_at = [&](std::size_t p) {
    return (first == C{0} || (p < len && buf[p] == first)) &&
           do_match(pat.c_str(), buf.c_str() + p) == 0;
  };
  switch (op) {
  case TRIM_LONGEST_PREFIX:
    for (std::size_t p = len + 1; p-- > 0;)
      if (prefix_at(p))
        return std::make_pair(p, len);
    break;
  case TRIM_SHORTEST_PREFIX:
    for (std::size_t p = 0; p <= len; p++)
      if (prefix_at(p))
        return std::make_pair(p, len);
    break;
  case TRIM_LONGEST_SUFFIX:
    for (std::size_t p = 0; p <= len; p++)
      if (suffix_at(p))
        return std::make_pair(std::size_t{0}, p);
    break;
  case TRIM_SHORTEST_SUFFIX:
    for (std::size_t p = len + 1; p-- > 0;)
      if (suffix_at(p))
        return std::make_pair(std::size_t{0}, p);
    break;
  default:
    break;
  }
  return std::nullopt;
}

// The cut a pattern of ordinary or escaped bytes with at most one star, at its start or at its
// end, makes as op says, found by searching for its ordinary part: [first, second) of string,
// or none when nothing matches. *handled is false, with nothing done, for any other pattern.
std::optional<std::pair<std::size_t, std::size_t>>
remove_star_literal(std::string_view string, std::string_view pattern, int op, bool *handled) {
  const bool lead = pattern[0] == '*', trail = !lead && pattern.back() == '*';
  std::string_view lit = pattern.substr(lead ? 1 : 0, pattern.size() - (lead || trail));
  *handled = false;
  // A quoted part reaches here with each of its characters escaped: a backslash makes the
  // next character ordinary, so such a part is searched for as the text it stands for (a long
  // quoted prefix would otherwise be matched again at every cut).
  std::string unescaped;
  const bool escapes = lit.find('\\') != std::string_view::npos;
  for (std::size_t i = 0; i < lit.size(); i++) {
    char c = lit[i];
    if (c == '\\') {
      // A backslash at the end escapes the trailing star, or nothing: the matcher decides.
      if (++i == lit.size())
        return std::nullopt;
      c = lit[i];
    } else if (pattern_char(c)) {
      return std::nullopt;
    }
    if (escapes)
      unescaped.push_back(c);
  }
  if (escapes)
    lit = unescaped;
  *handled = true;
  const std::size_t len = string.size(), n = lit.size();
  const bool prefix = op == TRIM_LONGEST_PREFIX || op == TRIM_SHORTEST_PREFIX;
  const bool longest = op == TRIM_LONGEST_PREFIX || op == TRIM_LONGEST_SUFFIX;
  auto none = std::optional<std::pair<std::size_t, std::size_t>>();
  if (prefix) {
    if (lead) {
      // *lit: the prefix ends at the end of the first (shortest) or last (longest) lit.
      std::size_t at = longest ? string.rfind(lit) : string.find(lit);
      return at == std::string_view::npos ? none : std::make_pair(at + n, len);
    }
    if (!string.starts_with(lit))
      return none;
    // lit*: the shortest prefix is lit itself, the longest the whole string.
    return std::make_pair(trail && longest ? len : n, len);
  }
  if (trail) {
    // lit*: the suffix starts at the last (shortest) or first (longest) lit.
    std::size_t at = longest ? string.find(lit) : string.rfind(lit);
    return at == std::string_view::npos ? none : std::make_pair(std::size_t{0}, at);
  }
  if (!string.ends_with(lit))
    return none;
  // *lit: the shortest suffix is lit itself, the longest the whole string.
  return std::make_pair(std::size_t{0}, lead && longest ? std::size_t{0} : len - n);
}

} // namespace

std::string remove_pattern(std::string_view string, std::string_view pattern, int op) {
  if (string.empty() || pattern.empty())
    return std::string(string);
  // Bytes: the text is cut in a buffer of its own that keeps its room between calls, so that
  // removing a pattern allocates nothing but its result.
  if (locale_mb_cur_max == 1 || (ascii_text(string) && ascii_text(pattern)) ||
      (mbsmbchar(string) == nullptr && mbsmbchar(pattern) == nullptr)) {
    bool handled = false;
    std::optional<std::pair<std::size_t, std::size_t>> kept =
        remove_star_literal(string, pattern, op, &handled);
    if (handled)
      return std::string(kept ? string.substr(kept->first, kept->second - kept->first) : string);
    static std::string text, pat;
    text.assign(string);
    pat.assign(pattern);
    kept = remove_xpattern(text, pat, op);
    if (!kept)
      return std::string(string);
    return std::string(string.substr(kept->first, kept->second - kept->first));
  }
  match_subject m(string, pattern);
  std::optional<std::pair<std::size_t, std::size_t>> kept =
      m.wide ? remove_xpattern(m.wtext, m.wpat, op) : remove_xpattern(m.bytes, m.bpat, op);
  if (!kept)
    return std::string(string);
  std::size_t b = m.byte_at(kept->first), e = m.byte_at(kept->second);
  return std::string(string.substr(b, e - b));
}
