// The status of a mailbox for the mail checker: a plain mail file as stat gives it, a
// maildir (a directory with cur, new and tmp) as one regular file holding all its messages.
#include "lib/sh/mailstat.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>

namespace {

// The status of new/ at the last full scan and the answer that scan gave; a maildir gains
// mail only through new/, so an unchanged new/ means nothing needs reading again.
struct stat st_new_last;
struct stat st_ret_last;
bool have_last = false;

constexpr std::size_t path_limit = 2048;

bool is_dir(const std::string &path, struct stat *st) {
  return stat(path.c_str(), st) == 0 && S_ISDIR(st->st_mode);
}

bool same_new_dir(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_atim.tv_sec == b.st_atim.tv_sec &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec;
}

} // namespace

int mailstat(const std::string &path, struct stat *st) {
  int i = stat(path.c_str(), st);
  if (i != 0 || !S_ISDIR(st->st_mode))
    return i;
  if (path.size() > path_limit - 5) {
    errno = ENAMETOOLONG;
    return -1;
  }

  struct stat st_ret = *st;
  st_ret.st_nlink = 1;
  st_ret.st_size = 0;
  st_ret.st_blocks = 0;
  st_ret.st_mode = (st_ret.st_mode & ~S_IFMT) | S_IFREG;

  struct stat st_tmp;
  if (!is_dir(path + "/cur", &st_tmp) || !is_dir(path + "/tmp", &st_tmp) ||
      !is_dir(path + "/new", &st_tmp))
    return 0;
  st_ret.st_mtim = st_tmp.st_mtim;

  if (have_last && same_new_dir(st_tmp, st_new_last)) {
    *st = st_ret_last;
    return 0;
  }
  const struct stat st_new = st_tmp;

  std::time_t atime = 0, mtime = 0;
  for (const char *sub : {"new", "cur"}) {
    std::string file = path + "/" + sub + "/";
    const std::size_t l = file.size();
    DIR *dd = opendir(file.c_str());
    if (dd == nullptr)
      return 0;
    while (struct dirent *fn = readdir(dd)) {
      std::string_view name = fn->d_name;
      if (name[0] == '.' || l + name.size() + 1 >= path_limit)
        continue;
      file.resize(l);
      file.append(name);
      if (stat(file.c_str(), &st_tmp) != 0)
        continue;
      st_ret.st_size += st_tmp.st_size;
      st_ret.st_blocks++;
      if (st_tmp.st_atim.tv_sec != st_tmp.st_mtim.tv_sec && st_tmp.st_atim.tv_sec > atime)
        atime = st_tmp.st_atim.tv_sec;
      if (st_tmp.st_mtim.tv_sec > mtime)
        mtime = st_tmp.st_mtim.tv_sec;
    }
    closedir(dd);
  }

  st_ret.st_atim = {atime, 0};
  if (mtime)
    st_ret.st_mtim = {mtime, 0};

  // Only a finished scan is remembered, so that a directory that could not be read is read
  // again next time instead of answering with an older mailbox's figures.
  st_new_last = st_new;
  st_ret_last = st_ret;
  have_last = true;
  *st = st_ret;
  return 0;
}
