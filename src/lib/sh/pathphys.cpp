// Physical paths: every symbolic link of a path resolved, the view of cd -P, pwd -P and
// set -P.
#include "lib/sh/pathphys.h"

#include <cerrno>
#include <unistd.h>

#include "builtins/common.h"
#include "lib/sh/makepath.h"

namespace {

constexpr std::size_t path_max = 1024;
constexpr int max_symlinks = 20;

bool is_dot(std::string_view path, std::size_t p) {
  return path[p] == '.' && (p + 1 == path.size() || path[p + 1] == '/');
}

bool is_dotdot(std::string_view path, std::size_t p) {
  return path[p] == '.' && p + 1 < path.size() && path[p + 1] == '.' &&
         (p + 2 == path.size() || path[p + 2] == '/');
}

// The root of an absolute path: "//" when it begins with exactly two slashes, else "/".
std::size_t root_length(std::string_view path) {
  return path.size() > 1 && path[1] == '/' && (path.size() == 2 || path[2] != '/') ? 2 : 1;
}

} // namespace

ssize_t _path_readlink(const char *path, char *buf, std::size_t size) {
  return readlink(path, buf, size);
}

std::optional<std::string> sh_physpath(std::string_view path, int) {
  if (path.empty() || path[0] != '/') {
    errno = EINVAL;
    return std::nullopt;
  }
  std::string workpath(path);
  std::string result;
  result.reserve(path_max);
  std::size_t qbase = root_length(workpath);
  result.assign(workpath, 0, qbase);
  std::size_t p = qbase;
  int nlink = 0;
  char linkbuf[path_max];

  while (p < workpath.size()) {
    if (workpath[p] == '/') {
      p++;
    } else if (is_dot(workpath, p)) {
      p++;
    } else if (is_dotdot(workpath, p)) {
      p += 2;
      if (result.size() > qbase) {
        std::size_t q = result.size();
        while (--q > qbase && result[q] != '/')
          ;
        result.resize(q);
      }
    } else {
      const std::size_t qsave = result.size();
      if (result.size() != qbase)
        result.push_back('/');
      std::size_t end = workpath.find('/', p);
      if (end == std::string::npos)
        end = workpath.size();
      if (result.size() + (end - p) > path_max) {
        errno = ENAMETOOLONG;
        return std::nullopt;
      }
      result.append(workpath, p, end - p);
      p = end;

      ssize_t linklen = _path_readlink(result.c_str(), linkbuf, sizeof linkbuf);
      if (linklen < 0) {
        if (errno != EINVAL)
          return std::nullopt;
        continue;
      }
      if (++nlink > max_symlinks) {
        errno = ELOOP;
        return std::nullopt;
      }
      const std::size_t rest = workpath.size() - p;
      if (rest + static_cast<std::size_t>(linklen) + 2 >= path_max) {
        errno = ENAMETOOLONG;
        return std::nullopt;
      }
      workpath = std::string(linkbuf, static_cast<std::size_t>(linklen)) + workpath.substr(p);
      if (linklen > 0 && linkbuf[0] == '/') {
        qbase = root_length(workpath);
        result.assign(workpath, 0, qbase);
        p = qbase;
      } else {
        // A relative link is read from the directory that holds it.
        result.resize(qsave);
        p = 0;
      }
    }
  }
  return result;
}

std::optional<std::string> sh_realpath(std::optional<std::string_view> path) {
  if (!path || path->empty()) {
    errno = path ? ENOENT : EINVAL;
    return std::nullopt;
  }
  std::string tdir;
  if ((*path)[0] != '/') {
    std::optional<std::string> wd = get_working_directory("sh_realpath");
    if (!wd)
      return std::nullopt;
    tdir = sh_makepath(*wd, *path, 0);
  } else {
    tdir = *path;
  }
  return sh_physpath(tdir, 0);
}
