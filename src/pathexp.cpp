// Pathname expansion: telling patterns from plain words, turning the internal quoting into the
// matcher's, running one pathname expansion with the shell's options, and the ignore lists.
#include "pathexp.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <utility>

#include "lib/glob/byte_sort.h"
#include "lib/glob/strmatch.h"
#include "lib/sh/mbutil.h"
#include "shlocale.h"
#include "subst.h"
#include "variables.h"

int allow_null_glob_expansion = 0;
int fail_glob_expansion = 0;
int glob_dot_filenames = 0;
int glob_star = 0;

namespace {

// The GLOBIGNORE patterns.
ignore_spec globignore{"GLOBIGNORE", {}, 0, std::nullopt, nullptr};

inline std::size_t char_len(std::string_view s, std::size_t i, std::mbstate_t &state) {
  if (locale_mb_cur_max == 1 || is_basic(s[i]))
    return 1;
  return mb_char_length(s, i, state);
}

// True when the locale's collation is plain byte order, so that strcoll gives exactly what
// strcmp gives: the C library's locales without collation rules (C, POSIX, C.UTF-8), or a
// locale called C or POSIX elsewhere.
bool collation_is_bytewise() {
#ifdef __GLIBC__
  // A word-valued item: the C library hands back the word in the place of the pointer.
  const char *item = nl_langinfo(_NL_COLLATE_NRULES);
  unsigned int nrules;
  std::memcpy(&nrules, &item, sizeof nrules);
  return nrules == 0;
#else
  const char *name = std::setlocale(LC_COLLATE, nullptr);
  return name != nullptr && (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0);
#endif
}

constexpr unsigned char uc(char c) { return static_cast<unsigned char>(c); }

bool plain_ascii(const std::string &s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return uc(c) < 0x80; });
}

// The strxfrm key of a name's bytes from `from` on. The room first given holds the keys the C
// library makes of ASCII text, so that one call is enough.
std::string collation_key(const std::string &name, std::size_t from) {
  const char *text = name.c_str() + from;
  std::string key(8 * (name.size() - from) + 16, '\0');
  std::size_t length = std::strxfrm(key.data(), text, key.size());
  if (length >= key.size()) {
    key.resize(length + 1);
    length = std::strxfrm(key.data(), text, key.size());
  }
  key.resize(length);
  return key;
}

// Sorts plain ASCII names in the locale's collation order through the strxfrm keys of their
// bytes from `from` on, each name transformed once instead of collated anew in every
// comparison. The result is then checked with strcoll on the whole names: when every name
// collates strictly before the next, it is the one order that sorting by strcoll gives. False,
// with nothing sorted, when some name is not plain ASCII (the keys are not trusted with it) or
// the check fails (names that collate equal, or keys that disagree with strcoll: the keys of
// text do not always order it as strcoll does, and a prefix the names share can change the
// order of what follows it).
bool sort_by_collation_keys(string_vector &names, std::size_t from) {
  std::vector<std::string> keys;
  keys.reserve(names.size());
  for (const std::string &n : names)
    keys.push_back(collation_key(n, from));
  auto lease = lease_sort_order();
  std::vector<keyed_index> &order = lease.get();
  byte_order(keys, order);
  for (std::size_t i = 1; i < order.size(); i++)
    if (std::strcoll(names[order[i - 1].index].c_str(), names[order[i].index].c_str()) >= 0)
      return false;
  take_order(names, order);
  return true;
}

// Sorts by collation keys of what follows the prefix all names share, which is cheaper and
// mostly enough, else of the whole names, else by strcoll itself.
void sort_by_collation(string_vector &names) {
  if (std::all_of(names.begin(), names.end(), plain_ascii)) {
    const std::size_t common = common_prefix_length(names);
    if (sort_by_collation_keys(names, common) || (common > 0 && sort_by_collation_keys(names, 0)))
      return;
  }
  strvec_sort(names);
}

// The bytes that can make expanded text a pattern, or quote the byte after them.
constexpr auto pattern_byte = [] {
  std::array<bool, 256> t{};
  for (char c : {'?', '*', '[', ']', '!', '+', '@', '\\', quote_escape_char})
    t[uc(c)] = true;
  return t;
}();

// The characters that mean something to an extended regular expression.
inline bool ere_char(char c) { return c != '\0' && std::strchr("$()*+.?[\\^{|", c) != nullptr; }

} // namespace

int glob_char_p(std::string_view s) {
  if (s.empty())
    return 0;
  switch (s[0]) {
  case '*':
  case '?':
  case '[':
  case ']':
  case '\\':
    return 1;
  case '+':
  case '@':
  case '!':
    return s.size() > 1 && s[1] == '(';
  default:
    return 0;
  }
}

std::string quote_globbing_chars(std::string_view string) {
  std::string result;
  result.reserve(string.size() * 2);
  std::mbstate_t state{};
  for (std::size_t i = 0; i < string.size();) {
    if (glob_char_p(string.substr(i)))
      result += '\\';
    std::size_t n = char_len(string, i, state);
    result.append(string, i, n);
    i += n;
  }
  return result;
}

int unquoted_glob_pattern_p(std::string_view string) {
  // Most words hold none of the bytes the scan below reacts to.
  if (std::none_of(string.begin(), string.end(), [](char c) { return pattern_byte[uc(c)]; }))
    return 0;
  std::mbstate_t state{};
  int open = 0;
  for (std::size_t i = 0; i < string.size();) {
    switch (string[i]) {
    case '?':
    case '*':
      return 1;
    case '[':
      open++;
      break;
    case ']':
      if (open)
        return 1;
      break;
    case '!':
    case '+':
    case '@':
      if (i + 1 < string.size() && string[i + 1] == '(')
        return 1;
      break;
    case quote_escape_char:
    case '\\':
      if (++i == string.size())
        return 0;
      break;
    default:
      break;
    }
    i += char_len(string, i, state);
  }
  return 0;
}

std::string quote_string_for_globbing(std::string_view pathname, int qflags) {
  if ((qflags & QG_NULL_TO_EMPTY) && pathname.size() == 1 && pathname[0] == quoted_null_char)
    return std::string();
  const bool regexp = (qflags & QG_REGEXP) != 0;
  const std::size_t n = pathname.size();
  std::string temp;
  temp.reserve(2 * n + 1);
  for (std::size_t i = 0; i < n;) {
    char c = pathname[i];
    if (c == quote_escape_char) {
      if (i + 1 == n) {
        temp += c;
        break;
      }
      char next = pathname[i + 1];
      if (regexp && next == quote_escape_char) {
        temp += quote_escape_char;
        i += 2;
        continue;
      }
      if (((qflags & QG_FILENAME) && next == '/') || (regexp && !ere_char(next))) {
        // The quoting byte goes; the character is copied as a plain one.
        i++;
        continue;
      }
      temp += '\\';
      temp += next;
      i += 2;
      continue;
    }
    if (regexp && c == '[') {
      // A bracket expression: copied whole, its quoted characters without their quoting.
      temp += pathname[i++];
      if (i < n && pathname[i] == '^')
        temp += pathname[i++];
      if (i < n && pathname[i] == ']')
        temp += pathname[i++];
      while (i < n) {
        char b = pathname[i];
        if (b == quote_escape_char) {
          if (++i == n)
            break;
          temp += pathname[i++];
          continue;
        }
        if (b == '[' && i + 1 < n &&
            (pathname[i + 1] == ':' || pathname[i + 1] == '=' || pathname[i + 1] == '.')) {
          char kind = pathname[i + 1];
          temp += pathname[i++];
          temp += pathname[i++];
          if (kind != ':' && i < n && pathname[i] == ']')
            temp += pathname[i++];
          while (i < n && !(pathname[i] == kind && i + 1 < n && pathname[i + 1] == ']'))
            temp += pathname[i++];
          if (i < n) {
            temp += pathname[i++];
            temp += pathname[i++];
          }
          continue;
        }
        temp += pathname[i++];
        if (b == ']')
          break;
      }
      continue;
    }
    if (c == '\\' && !regexp) {
      temp += c;
      if (++i == n)
        break;
    }
    temp += pathname[i++];
  }
  return temp;
}

glob_result shell_glob_filename(std::string_view pathname, int qflags) {
  noglob_dot_filenames = glob_dot_filenames == 0;
  std::string pattern = quote_string_for_globbing(pathname, QG_FILENAME | qflags);
  // Where the collation is byte order the names come back sorted, which globbing does before
  // it makes the paths; the ignore list keeps their order.
  const bool bytewise = collation_is_bytewise();
  glob_result results =
      glob_filename(pattern, (glob_star ? GLOBF_GLOBSTAR : 0) | (bytewise ? GLOBF_BYTE_ORDER : 0));
  if (!results || glob_failed(results))
    return results;
  if (should_ignore_glob_matches())
    ignore_glob_matches(*results);
  if (results->empty())
    return glob_result(&glob_error_return);
  if (!bytewise && results->size() > 1)
    sort_by_collation(*results);
  return results;
}

namespace {

// The pieces of an ignore list: each runs to the next colon that is not quoted, inside a
// substitution or (with extglob) inside an extended group.
std::vector<std::string> split_ignorespec(std::string_view s) {
  std::vector<std::string> pieces;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t end = skip_to_delim(s, i, ":", SKIP_NO_LONGJMP | SKIP_EXTGLOB);
    pieces.emplace_back(s.substr(i, end - i));
    i = end < s.size() ? end + 1 : end;
  }
  return pieces;
}

// Neither "." nor ".." (as the last component of a path too) nor a name one of the GLOBIGNORE
// patterns matches.
bool glob_name_is_acceptable(const std::string &name, std::vector<repeated_matcher> &ignores) {
  std::size_t slash = name.rfind('/');
  std::string_view last = slash == std::string::npos || slash + 1 == name.size()
                              ? std::string_view(name)
                              : std::string_view(name).substr(slash + 1);
  if (last == "." || last == "..")
    return false;
  for (repeated_matcher &m : ignores)
    if (m.match(name) == 0)
      return false;
  return true;
}

} // namespace

void setup_ignore_patterns(ignore_spec *ivp) {
  const std::string *value = get_string_value(ivp->varname);
  if ((value && ivp->last_ignoreval && *value == *ivp->last_ignoreval) ||
      (!value && !ivp->last_ignoreval))
    return;
  ivp->num_ignores = 0;
  ivp->ignores.clear();
  ivp->last_ignoreval.reset();
  if (!value || value->empty())
    return;
  ivp->last_ignoreval = *value;
  for (std::string &piece : split_ignorespec(*value)) {
    ignore_entry e;
    e.len = static_cast<int>(piece.size());
    e.val = std::move(piece);
    ivp->ignores.push_back(std::move(e));
    if (ivp->item_func)
      ivp->item_func(&ivp->ignores.back());
  }
  ivp->num_ignores = static_cast<int>(ivp->ignores.size());
}

void setup_glob_ignore(std::string_view name) {
  const std::string *value = get_string_value(name);
  setup_ignore_patterns(&globignore);
  if (globignore.num_ignores)
    glob_dot_filenames = 1;
  else if (!value)
    glob_dot_filenames = 0;
}

int should_ignore_glob_matches() { return globignore.num_ignores; }

void ignore_glob_matches(string_vector &names) {
  if (globignore.num_ignores == 0)
    return;
  const int flags = PAT_PATHNAME | (extended_glob ? PAT_EXTENDED : 0);
  std::vector<repeated_matcher> ignores;
  ignores.reserve(globignore.ignores.size());
  for (const ignore_entry &e : globignore.ignores)
    ignores.emplace_back(e.val.c_str(), flags);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < names.size(); i++)
    if (glob_name_is_acceptable(names[i], ignores)) {
      if (kept != i)
        names[kept] = std::move(names[i]);
      kept++;
    }
  names.resize(kept);
}
