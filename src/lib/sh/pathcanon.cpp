// Canonical path text: "." and ".." components and repeated slashes removed without looking
// at symbolic links, the logical view of the current directory that cd and pwd keep.
#include "lib/sh/pathcanon.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// The component starting at p is "." or "..": the name ends at the end or at a slash.
bool is_dot(std::string_view path, std::size_t p) {
  return path[p] == '.' && (p + 1 == path.size() || path[p + 1] == '/');
}

bool is_dotdot(std::string_view path, std::size_t p) {
  return path[p] == '.' && p + 1 < path.size() && path[p + 1] == '.' &&
         (p + 2 == path.size() || path[p + 2] == '/');
}

} // namespace

int _path_isdir(const std::string &path) {
  errno = 0;
  struct stat sb;
  return stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

std::optional<std::string> sh_canonpath(std::string_view path, int flags) {
  std::string result;
  result.reserve(path.size() + 1);
  const bool rooted = !path.empty() && path[0] == '/';
  std::size_t p = 0;
  if (rooted) {
    // POSIX leaves the meaning of a leading "//" to the system, so it stays; "///" and
    // longer runs are plain roots.
    const bool double_slash =
        path.size() > 1 && path[1] == '/' && (path.size() == 2 || path[2] != '/');
    result = double_slash ? "//" : "/";
    p = result.size();
  }
  // base: where the modifiable part of the result starts; dotdot: how far back ".." may go.
  const std::size_t base = result.size();
  std::size_t dotdot = base;

  while (p < path.size()) {
    if (path[p] == '/') {
      p++;
    } else if (is_dot(path, p)) {
      p++;
    } else if (is_dotdot(path, p)) {
      p += 2;
      if (result.size() > dotdot) {
        if ((flags & CANON_CHECK_DOTDOT) && !_path_isdir(result))
          return std::nullopt;
        std::size_t q = result.size();
        while (--q > dotdot && result[q] != '/')
          ;
        result.resize(q);
      } else if (!rooted) {
        // "/.." is "/", but a relative ".." with nothing left to remove must stay.
        if (result.size() != base)
          result.push_back('/');
        result.append("..");
        dotdot = result.size();
      }
    } else {
      if (result.size() != base)
        result.push_back('/');
      std::size_t end = path.find('/', p);
      if (end == std::string_view::npos)
        end = path.size();
      result.append(path.substr(p, end - p));
      p = end;
      if ((flags & CANON_CHECK_DIRS) && !_path_isdir(result))
        return std::nullopt;
    }
  }
  if (result.empty())
    result = ".";
  return result;
}
