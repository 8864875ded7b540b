// Spelling correction of directory paths for the cdspell and dirspell options: each
// component is replaced by the closest entry of its directory.
#include "lib/sh/spell.h"

#include <algorithm>
#include <dirent.h>

namespace {
// Longer components are compared on their first bytes only.
constexpr std::size_t component_max = 1024;
} // namespace

int spdist(std::string_view cur, std::string_view typed) {
  std::size_t i = 0;
  while (i < cur.size() && i < typed.size() && cur[i] == typed[i])
    i++;
  if (i == cur.size() && i == typed.size())
    return 0;
  std::string_view e = cur.substr(i), t = typed.substr(i);
  if (!e.empty()) {
    if (!t.empty()) {
      if (e.size() >= 2 && t.size() >= 2 && e[0] == t[1] && e[1] == t[0] &&
          e.substr(2) == t.substr(2))
        return 1;
      if (e.substr(1) == t.substr(1))
        return 2;
    }
    if (e.substr(1) == t)
      return 2;
  }
  if (!t.empty() && e == t.substr(1))
    return 2;
  return 3;
}

int mindist(const std::string &dir, std::string_view guess, std::string &best) {
  int dist = 3;
  best.clear();
  DIR *fd = opendir(dir.empty() ? "." : dir.c_str());
  if (fd == nullptr)
    return dist;
  while (struct dirent *dp = readdir(fd)) {
    // Ties go to the later entry, so that any real entry beats ".".
    int x = spdist(dp->d_name, guess);
    if (x <= dist && x != 3) {
      best = dp->d_name;
      dist = x;
      if (dist == 0)
        break;
    }
  }
  closedir(fd);
  if (best == ".")
    dist = 3;
  return dist;
}

int spname(std::string_view oldname, std::string &newname) {
  newname.clear();
  std::size_t op = 0;
  std::string best;
  for (;;) {
    while (op < oldname.size() && oldname[op] == '/')
      newname.push_back(oldname[op++]);
    if (op == oldname.size())
      return newname != oldname;
    std::size_t end = oldname.find('/', op);
    if (end == std::string_view::npos)
      end = oldname.size();
    std::string_view guess = oldname.substr(op, std::min(end - op, component_max));
    op = end;
    if (mindist(newname, guess, best) >= 3)
      return -1;
    newname.append(best);
  }
}

std::optional<std::string> dirspell(std::string_view dirname) {
  std::string guess;
  if (spname(dirname, guess) < 0)
    return std::nullopt;
  return guess;
}
