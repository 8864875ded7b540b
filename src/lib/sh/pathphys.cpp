// Physical paths: every symbolic link of a path resolved, the view of cd -P, pwd -P and
// set -P.
#include "lib/sh/pathphys.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

#include "builtins/common.h"
#include "lib/sh/makepath.h"

namespace {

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

// readlink without a limit on the length of the path or of the link text; nullopt with errno
// set when path is not a link or cannot be read.
std::optional<std::string> read_link_text(const std::string &path) {
  int dirfd = AT_FDCWD;
  const char *name = path.c_str();
  if (path.size() >= PATH_MAX) {
    const std::size_t slash = path.rfind('/');
    dirfd = open_directory_any_length(std::string_view(path).substr(0, slash));
    if (dirfd < 0)
      return std::nullopt;
    name = path.c_str() + slash + 1;
  }
  std::string buf(256, '\0');
  ssize_t n;
  while ((n = dirfd == AT_FDCWD ? _path_readlink(name, buf.data(), buf.size())
                                : readlinkat(dirfd, name, buf.data(), buf.size())) >= 0 &&
         static_cast<std::size_t>(n) == buf.size())
    buf.resize(buf.size() * 2);
  const int saved = errno;
  if (dirfd != AT_FDCWD)
    close(dirfd);
  errno = saved;
  if (n < 0)
    return std::nullopt;
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

} // namespace

int open_directory_any_length(std::string_view path) {
  constexpr int oflags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  if (path.size() < PATH_MAX)
    return open(std::string(path).c_str(), oflags);
  std::size_t start = 0;
  int dirfd = AT_FDCWD;
  if (path[0] == '/') {
    dirfd = open("/", oflags);
    if (dirfd < 0)
      return -1;
    start = 1;
  }
  while (start < path.size()) {
    // A piece that began with a slash would be opened from the root instead of dirfd.
    if (path[start] == '/') {
      start++;
      continue;
    }
    // The longest run of whole components that the system accepts in one name.
    std::size_t end = path.size();
    if (end - start >= PATH_MAX) {
      end = path.rfind('/', start + PATH_MAX - 1);
      if (end == std::string_view::npos || end <= start) {
        if (dirfd != AT_FDCWD)
          close(dirfd);
        errno = ENAMETOOLONG;
        return -1;
      }
    }
    const std::string piece(path.substr(start, end - start));
    const int next = openat(dirfd, piece.c_str(), oflags);
    const int e = errno;
    if (dirfd != AT_FDCWD)
      close(dirfd);
    if (next < 0) {
      errno = e;
      return -1;
    }
    dirfd = next;
    start = end + 1;
  }
  return dirfd == AT_FDCWD ? open(".", oflags) : dirfd;
}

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
  result.reserve(path.size());
  std::size_t qbase = root_length(workpath);
  result.assign(workpath, 0, qbase);
  std::size_t p = qbase;
  int nlink = 0;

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
      result.append(workpath, p, end - p);
      p = end;

      std::optional<std::string> link = read_link_text(result);
      if (!link) {
        if (errno != EINVAL)
          return std::nullopt;
        continue;
      }
      if (++nlink > max_symlinks) {
        errno = ELOOP;
        return std::nullopt;
      }
      const bool absolute = !link->empty() && (*link)[0] == '/';
      workpath = std::move(*link) + workpath.substr(p);
      if (absolute) {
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
