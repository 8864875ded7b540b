// Word expansion: the cached state of IFS and field splitting of expanded text, with the field
// reader the read builtin uses.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "command.h"
#include "lib/sh/mbutil.h"
#include "make_cmd.h"
#include "shlocale.h"
#include "subst.h"
#include "variables.h"

shell_variable *ifs_var = nullptr;
std::string ifs_value = " \t\n";
int ifs_is_set = 0;
int ifs_is_null = 0;
unsigned char ifs_cmap[256] = {};
char ifs_firstc[16] = {' '};
std::size_t ifs_firstc_len = 1;

namespace {

// The bytes of the default IFS, before setifs first runs.
struct default_ifs_map {
  default_ifs_map() { ifs_cmap[' '] = ifs_cmap['\t'] = ifs_cmap['\n'] = 1; }
} default_ifs_map_init;

inline bool spctabnl(char c) { return c == ' ' || c == '\t' || c == '\n'; }
inline bool in_ifs(char c) { return ifs_cmap[static_cast<unsigned char>(c)] != 0; }
inline bool ifs_whitespace(char c) { return spctabnl(c) && in_ifs(c); }

// The length of the character at s[i]; 0 at the end.
inline std::size_t char_len(std::string_view s, std::size_t i) {
  std::mbstate_t state{};
  return i < s.size() ? subst_char_length(s, i, state) : 0;
}

// The scanner flags that tell string_extract_verbatim which internal bytes IFS holds.
int verbatim_flags() {
  int flags = 0;
  if (in_ifs(quote_escape_char))
    flags |= XF_ESCAPE_IS_IFS;
  if (in_ifs(quoted_null_char))
    flags |= XF_NULL_IS_IFS;
  return flags;
}

std::unique_ptr<word_desc> quoted_null_word() {
  auto w = make_bare_word(std::string_view(&quoted_null_char, 1));
  w->flags |= WF_QUOTED | WF_HAS_QUOTED_NULL;
  return w;
}

} // namespace

void setifs(shell_variable *v) {
  ifs_var = v;
  const std::string *s = v ? get_variable_value(v) : nullptr;
  const std::string_view value = s ? std::string_view(*s) : std::string_view(" \t\n");
  // Every function return sets IFS again: the same value gives the same tables, unless its
  // first character is one whose length the locale decides.
  if (ifs_is_set == (v != nullptr) && value == ifs_value &&
      (value.empty() || static_cast<unsigned char>(value[0]) < 0x80))
    return;
  ifs_value = value;
  ifs_is_set = v != nullptr;
  ifs_is_null = ifs_is_set && ifs_value.empty();
  std::memset(ifs_cmap, 0, sizeof ifs_cmap);
  for (char c : ifs_value)
    ifs_cmap[static_cast<unsigned char>(c)] = 1;
  std::memset(ifs_firstc, 0, sizeof ifs_firstc);
  ifs_firstc_len = 1;
  if (ifs_value.empty())
    return;
  if (locale_mb_cur_max > 1) {
    std::size_t limit = std::min<std::size_t>(ifs_value.size(), MB_CUR_MAX);
    int n = std::mblen(ifs_value.data(), limit);
    std::mblen(nullptr, 0);
    if (n > 1 && static_cast<std::size_t>(n) < sizeof ifs_firstc) {
      std::memcpy(ifs_firstc, ifs_value.data(), n);
      ifs_firstc_len = n;
      return;
    }
  }
  ifs_firstc[0] = ifs_value[0];
}

const std::string &getifs() { return ifs_value; }

std::string ifs_firstchar(int *lenp) {
  if (lenp)
    *lenp = ifs_value.empty() ? 0 : static_cast<int>(ifs_firstc_len);
  if (!ifs_is_set)
    return " ";
  return ifs_value.empty() ? std::string() : std::string(ifs_firstc, ifs_firstc_len);
}

namespace {

// Whether list_string gives the text back as one field as it stands: it holds no separator, no
// blank and no quoting byte, as most values do.
bool one_field(std::string_view string, std::string_view separators) {
  if (string.empty() || separators == "'")
    return false;
  for (char c : string) {
    if (c == quote_escape_char || c == quoted_null_char || spctabnl(c))
      return false;
    for (char sep : separators)
      if (c == sep)
        return false;
  }
  return true;
}

// The flags of the field list_string makes of a whole text.
int one_field_flags(std::string_view string, int quoted) {
  word_desc flags_of;
  make_word_flags(&flags_of, string);
  return flags_of.flags | ((quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC)) ? WF_QUOTED : 0);
}

} // namespace

std::unique_ptr<word_list> list_string(std::string_view string, std::string_view separators,
                                       int quoted) {
  if (string.empty())
    return nullptr;
  auto issep = [&](char c) {
    if (separators.empty())
      return false;
    if (separators.size() == 1)
      return c == separators[0];
    return in_ifs(c);
  };
  if (one_field(string, separators)) {
    auto w = make_bare_word(string);
    w->flags = one_field_flags(string, quoted);
    return make_word_list(std::move(w), nullptr);
  }
  const bool default_seps = separators == " \t\n";
  const int xflags = verbatim_flags();
  const std::size_t n = string.size();
  std::size_t i = 0;
  if (!quoted || separators.empty()) {
    while (i < n && spctabnl(string[i]) && issep(string[i]))
      i++;
    if (i == n)
      return nullptr;
  }
  // Separators that are all plain ASCII bytes (neither quoting byte among them) are those
  // bytes in every locale: a field of basic characters that ends at one of them, or at the end,
  // is taken as it stands without the scanner, which is asked only when another byte comes.
  std::uint64_t sep_bits[2] = {0, 0};
  bool ascii_seps = !separators.empty();
  for (char c : separators) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || c == '\0' || c == quote_escape_char || c == quoted_null_char) {
      ascii_seps = false;
      break;
    }
    sep_bits[u >> 6] |= std::uint64_t{1} << (u & 63);
  }
  // Where the plain field at j ends, or npos; *flags gets what make_word would find in it.
  auto plain_field_end = [&](std::size_t j, int *flags) {
    for (; j < n; j++) {
      const char c = string[j];
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x80 && ((sep_bits[u >> 6] >> (u & 63)) & 1))
        return j;
      if (!is_basic(c))
        return std::string_view::npos;
      if (c == '"' || c == '\'' || c == '`')
        *flags |= WF_QUOTED;
      else if (c == '$')
        *flags |= WF_HAS_DOLLAR;
    }
    return j;
  };
  std::unique_ptr<word_list> head;
  std::unique_ptr<word_list> *tail = &head;
  auto append = [&](std::unique_ptr<word_desc> w) {
    *tail = make_word_list(std::move(w), nullptr);
    tail = &(*tail)->next;
  };
  while (i < n) {
    std::string field;
    bool taken = false;
    int plain_flags = 0;
    if (std::size_t end = ascii_seps ? plain_field_end(i, &plain_flags) : std::string_view::npos;
        end != std::string_view::npos) {
      // Basic characters only: no quoted null to remove, and the flags are already known.
      if (end > i) {
        auto w = make_bare_word(string.substr(i, end - i));
        w->flags = plain_flags | ((quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC)) ? WF_QUOTED : 0);
        append(std::move(w));
        taken = true;
      }
      i = end;
    } else {
      field = string_extract_verbatim(string, &i, separators, xflags);
    }
    char ender = i < n ? string[i] : '\0';
    if (taken) {
      // Made above.
    } else if (field.size() == 1 && field[0] == quoted_null_char) {
      append(quoted_null_word());
    } else if (!field.empty()) {
      remove_quoted_nulls(field);
      auto w = make_word(field);
      w->flags &= ~WF_HAS_QUOTED_NULL;
      if (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC))
        w->flags |= WF_QUOTED;
      append(std::move(w));
    } else if (!default_seps && !spctabnl(ender)) {
      append(quoted_null_word());
    }
    const bool white = i < n && spctabnl(ender);
    i += char_len(string, i);
    while (i < n && spctabnl(string[i]) && issep(string[i]))
      i++;
    if (white && i < n && in_ifs(string[i]) && !spctabnl(string[i])) {
      i += char_len(string, i);
      while (i < n && ifs_whitespace(string[i]))
        i++;
    }
  }
  return head;
}

namespace {

// The separators word_split uses for the word.
std::string_view split_separators(const word_desc *w, std::string_view ifs_chars) {
  return (w->flags & WF_QUOTED) || ifs_chars.empty() ? "" : ifs_chars;
}

} // namespace

std::unique_ptr<word_list> word_split(const word_desc *w, std::string_view ifs_chars) {
  if (!w)
    return nullptr;
  return list_string(w->text, split_separators(w, ifs_chars), w->flags & WF_QUOTED);
}

std::unique_ptr<word_list> word_list_split(std::unique_ptr<word_list> list) {
  std::unique_ptr<word_list> head;
  std::unique_ptr<word_list> *tail = &head;
  while (list) {
    std::unique_ptr<word_list> rest = std::move(list->next);
    word_desc *w = list->word.get();
    if (one_field(w->text, split_separators(w, ifs_value))) {
      // The word is its own field: its record and cell are kept.
      w->flags = one_field_flags(w->text, w->flags & WF_QUOTED);
      *tail = std::move(list);
      tail = &(*tail)->next;
    } else {
      *tail = word_split(w, ifs_value);
      while (*tail)
        tail = &(*tail)->next;
    }
    list = std::move(rest);
  }
  return head;
}

std::optional<std::string> get_word_from_string(std::string_view *stringp,
                                                std::string_view separators, std::size_t *endptr) {
  if (!stringp || stringp->empty())
    return std::nullopt;
  std::string_view s = *stringp;
  const int xflags = verbatim_flags();
  std::size_t i = 0;
  if (separators.empty() || separators == " \t\n") {
    while (i < s.size() && ifs_whitespace(s[i]))
      i++;
    if (i == s.size()) {
      *stringp = s.substr(i);
      if (endptr)
        *endptr = i;
      return std::nullopt;
    }
  }
  s = s.substr(i);
  std::size_t pos = 0;
  std::string field = string_extract_verbatim(s, &pos, separators, xflags);
  if (endptr)
    *endptr = i + pos;
  const bool white = pos < s.size() && ifs_whitespace(s[pos]);
  pos += char_len(s, pos);
  while (pos < s.size() && ifs_whitespace(s[pos]))
    pos++;
  if (white && pos < s.size() && in_ifs(s[pos]) && !spctabnl(s[pos])) {
    pos += char_len(s, pos);
    while (pos < s.size() && ifs_whitespace(s[pos]))
      pos++;
  }
  *stringp = s.substr(std::min(pos, s.size()));
  return field;
}

std::string &strip_trailing_ifs_whitespace(std::string &string, std::string_view, int saw_escape) {
  std::size_t end = string.size();
  while (end > 1) {
    char c = string[end - 1];
    if (ifs_whitespace(c)) {
      end--;
    } else if (saw_escape && c == quote_escape_char && end < string.size() &&
               spctabnl(string[end])) {
      end--;
    } else {
      break;
    }
  }
  string.resize(end);
  return string;
}
