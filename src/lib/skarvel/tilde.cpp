// Tilde expansion: ~ is the home directory (HOME, else the password database), ~user that
// user's; the application's pre-expansion hook is asked first and may give any text.
#include "lib/skarvel/tilde.h"

#include <pwd.h>
#include <unistd.h>

#include "variables.h"

tilde_hook_func_t tilde_expansion_preexpansion_hook = nullptr;
tilde_hook_func_t tilde_expansion_failure_hook = nullptr;
const std::vector<std::string> *tilde_additional_prefixes = nullptr;
const std::vector<std::string> *tilde_additional_suffixes = nullptr;

namespace {

// The length of the first list entry that text starts with, 0 when none does.
std::size_t match_any(std::string_view text, const std::vector<std::string> *list) {
  if (list == nullptr)
    return 0;
  for (const std::string &p : *list)
    if (!p.empty() && text.substr(0, p.size()) == p)
      return p.size();
  return 0;
}

// The end of the tilde prefix that starts with the '~' at start.
std::size_t tilde_prefix_end(std::string_view s, std::size_t start) {
  std::size_t i = start + 1;
  while (i < s.size() && s[i] != '/' && match_any(s.substr(i), tilde_additional_suffixes) == 0)
    i++;
  return i;
}

std::optional<std::string> home_directory() {
  if (const char *home = sh_get_env_value("HOME"))
    return std::string(home);
  if (const char *home = sh_get_home_dir())
    return std::string(home);
  return std::nullopt;
}

// The expansion of the tilde prefix whose text after '~' is user; nullopt to leave it.
std::optional<std::string> expand_prefix(std::string_view user) {
  if (tilde_expansion_preexpansion_hook)
    if (std::optional<std::string> v = tilde_expansion_preexpansion_hook(user))
      return v;
  if (user.empty())
    return home_directory();
  std::string name(user);
  if (struct passwd *pw = getpwnam(name.c_str())) {
    std::string dir = pw->pw_dir;
    endpwent();
    return dir;
  }
  endpwent();
  if (tilde_expansion_failure_hook)
    return tilde_expansion_failure_hook(user);
  return std::nullopt;
}

} // namespace

std::string tilde_find_word(std::string_view text, int *length) {
  std::size_t end = text.empty() || text[0] != '~' ? 0 : tilde_prefix_end(text, 0);
  if (length)
    *length = static_cast<int>(end);
  return std::string(text.substr(0, end));
}

std::string tilde_expand_word(std::string_view word) {
  if (word.empty() || word[0] != '~')
    return std::string(word);
  std::size_t end = tilde_prefix_end(word, 0);
  std::optional<std::string> dir = expand_prefix(word.substr(1, end - 1));
  if (!dir)
    return std::string(word);
  return *dir + std::string(word.substr(end));
}

std::string tilde_expand(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    bool tilde_here = (i == 0 && text[0] == '~');
    if (!tilde_here) {
      std::size_t plen = match_any(text.substr(i), tilde_additional_prefixes);
      if (plen > 0 && text[i + plen - 1] == '~') {
        result.append(text.substr(i, plen - 1));
        i += plen - 1;
        tilde_here = true;
      }
    }
    if (!tilde_here) {
      result.push_back(text[i++]);
      continue;
    }
    std::size_t end = tilde_prefix_end(text, i);
    std::string_view word = text.substr(i, end - i);
    if (std::optional<std::string> dir = expand_prefix(word.substr(1)))
      result.append(*dir);
    else
      result.append(word);
    i = end;
  }
  return result;
}
