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

// The directory that holds the last component of a path too long for one system call, opened
// a piece at a time, each piece short enough to pass; -1 with errno set on failure.
int open_long_parent(std::string_view path) {
  std::string_view dir = path.substr(0, path.rfind('/'));
  int fd = AT_FDCWD;
  std::size_t pos = 0;
  while (pos < dir.size()) {
    std::size_t len = dir.size() - pos;
    if (len >= PATH_MAX) {
      std::size_t cut = dir.rfind('/', pos + PATH_MAX - 1);
      if (cut == std::string_view::npos || cut <= pos) {
        if (fd != AT_FDCWD)
          close(fd);
        errno = ENAMETOOLONG;
        return -1;
      }
      len = cut - pos;
    }
    std::string piece(dir.substr(pos, len));
    if (piece.empty())
      piece = "/";
    int next = openat(fd, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int saved = errno;
    if (fd != AT_FDCWD)
      close(fd);
    if (next < 0) {
      errno = saved;
      return -1;
    }
    fd = next;
    pos += len;
    while (pos < dir.size() && dir[pos] == '/')
      pos++;
  }
  if (fd == AT_FDCWD)
    return open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

// readlink without a limit on the length of the path or of the link text; nullopt with errno
// set when path is not a link or cannot be read.
std::optional<std::string> read_link_text(const std::string &path) {
  int dirfd = AT_FDCWD;
  const char *name = path.c_str();
  if (path.size() >= PATH_MAX) {
    dirfd = open_long_parent(path);
    if (dirfd < 0)
      return std::nullopt;
    name = path.c_str() + path.rfind('/') + 1;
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
