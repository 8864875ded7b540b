// Tilde expansion of the line-editing library.
#include "lib/skarvel/tilde.h"

#include <pwd.h>
#include <unistd.h>

#include "variables.h"

tilde_hook_func_t tilde_expansion_preexpansion_hook = nullptr;
const std::vector<std::string> *tilde_additional_prefixes = nullptr;
const std::vector<std::string> *tilde_additional_suffixes = nullptr;

namespace {

bool starts_with_any(std::string_view s, const std::vector<std::string> *list, std::size_t *len) {
  if (list == nullptr)
    return false;
  for (const std::string &p : *list)
    if (!p.empty() && s.substr(0, p.size()) == p) {
      *len = p.size();
      return true;
    }
  return false;
}

// The end of the tilde word that starts at the '~' at start.
std::size_t tilde_word_end(std::string_view s, std::size_t start) {
  std::size_t i = start + 1;
  std::size_t len;
  while (i < s.size() && s[i] != '/' &&
         !starts_with_any(s.substr(i), tilde_additional_suffixes, &len))
    i++;
  return i;
}

std::optional<std::string> expand_tilde_word(std::string_view user) {
  if (tilde_expansion_preexpansion_hook)
    if (auto v = tilde_expansion_preexpansion_hook(user))
      return v;
  if (user.empty()) {
    if (const char *home = sh_get_env_value("HOME"))
      return std::string(home);
    if (struct passwd *pw = getpwuid(getuid()))
      return std::string(pw->pw_dir);
    return std::nullopt;
  }
  if (struct passwd *pw = getpwnam(std::string(user).c_str()))
    return std::string(pw->pw_dir);
  return std::nullopt;
}

} // namespace

std::string tilde_expand(std::string_view text) {
  std::string result;
  std::size_t i = 0;
  bool at_start = true;
  while (i < text.size()) {
    std::size_t plen = 0;
    bool tilde_here = (at_start && text[i] == '~');
    if (!tilde_here && starts_with_any(text.substr(i), tilde_additional_prefixes, &plen) &&
        text[i + plen - 1] == '~') {
      result.append(text.substr(i, plen - 1));
      i += plen - 1;
      tilde_here = true;
    }
    at_start = false;
    if (!tilde_here) {
      result.push_back(text[i++]);
      continue;
    }
    std::size_t end = tilde_word_end(text, i);
    std::string_view word = text.substr(i, end - i);
    if (auto dir = expand_tilde_word(word.substr(1)))
      result.append(*dir);
    else
      result.append(word);
    i = end;
  }
  return result;
}
