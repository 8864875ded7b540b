// Temporary files for here-documents and the commands fc edits: a writable directory, a name
// that cannot be guessed, and exclusive creation so that no existing file or link is opened.
#include "lib/sh/tmpfile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "general.h"
#include "shell.h"
#include "variables.h"

namespace {

constexpr std::string_view default_nameroot = "shtmp";
constexpr std::size_t path_max = 1024;

std::optional<std::string> sys_tmpdir;
long tmpnamelen = -1;
std::uint64_t filenum = 1;
int ntmpfiles = 0;

// The number of the next name. A random number comes from the system's source, not from
// the seeded generator behind $RANDOM, whose sequence anyone who knows the time and the
// process id can repeat; its 64 bits are asked for at once, in one system call.
std::string next_name(const std::string &tdir, std::string_view nameroot, int flags) {
  std::uint64_t n;
  if (flags & TMPF_RANDOM_NAME)
    arc4random_buf(&n, sizeof n);
  else
    n = static_cast<std::uint64_t>(ntmpfiles++);
  filenum = (filenum << 1) ^ static_cast<std::uint64_t>(std::time(nullptr)) ^
            static_cast<std::uint64_t>(dollar_dollar_pid) ^ n;
  char number[24];
  char *end = std::to_chars(number, number + sizeof number, filenum).ptr;
  std::string name;
  name.reserve(tdir.size() + nameroot.size() + 2 + static_cast<std::size_t>(end - number));
  name.append(tdir).append("/").append(nameroot).append("-").append(number, end);
  if (tmpnamelen > 0 && tmpnamelen < 32)
    name.resize(std::min(name.size(), tdir.size() + 1 + static_cast<std::size_t>(tmpnamelen)));
  return name;
}

} // namespace

const std::string &get_sys_tmpdir() {
  if (sys_tmpdir)
    return *sys_tmpdir;
  for (const char *d : {"/var/tmp/", "/tmp", "/var/tmp", "/usr/tmp"}) {
    if (file_iswdir(d)) {
      sys_tmpdir = d;
      return *sys_tmpdir;
    }
  }
  sys_tmpdir = ".";
  return *sys_tmpdir;
}

const std::string &get_tmpdir(int flags) {
  const std::string *tdir = (flags & TMPF_USE_TMPDIR) ? get_string_value("TMPDIR") : nullptr;
  if (tdir && (tdir->size() > path_max || !file_iswdir(*tdir)))
    tdir = nullptr;
  if (tdir == nullptr)
    tdir = &get_sys_tmpdir();
  if (tmpnamelen == -1)
    tmpnamelen = pathconf(tdir->c_str(), _PC_NAME_MAX);
  return *tdir;
}

std::optional<std::string> sh_mktmpname(std::optional<std::string_view> nameroot, int flags) {
  const std::string &tdir = get_tmpdir(flags);
  std::string_view root = nameroot ? *nameroot : default_nameroot;
  for (;;) {
    std::string filename = next_name(tdir, root, flags);
    struct stat sb;
    if (lstat(filename.c_str(), &sb) < 0) {
      if (errno == ENOENT)
        return filename;
      // A directory that cannot be searched would fail this way for every name.
      return std::nullopt;
    }
  }
}

int sh_mktmpfd(std::optional<std::string_view> nameroot, int flags, std::string *name) {
  const std::string &tdir = get_tmpdir(flags);
  std::string_view root = nameroot ? *nameroot : default_nameroot;
  const int oflags = O_CREAT | O_EXCL | O_TRUNC | ((flags & TMPF_READ_WRITE) ? O_RDWR : O_WRONLY);
  std::string filename;
  int fd;
  do {
    filename = next_name(tdir, root, flags);
    fd = open(filename.c_str(), oflags, 0600);
  } while (fd < 0 && errno == EEXIST);
  if (name)
    *name = std::move(filename);
  return fd;
}

std::FILE *sh_mktmpfp(std::optional<std::string_view> nameroot, int flags, std::string *name) {
  int fd = sh_mktmpfd(nameroot, flags, name);
  if (fd < 0)
    return nullptr;
  std::FILE *fp = fdopen(fd, (flags & TMPF_READ_WRITE) ? "w+" : "w");
  if (fp == nullptr) {
    int e = errno;
    close(fd);
    errno = e;
  }
  return fp;
}
