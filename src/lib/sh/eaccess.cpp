// File access tests judged against the shell's effective user and group ids, with the names
// of the shell's open descriptors ("/dev/fd/N", "/dev/stdin" and the like) treated as files.
#include "lib/sh/eaccess.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "error.h"
#include "general.h"

int path_is_devfd(std::string_view path) {
  if (path.substr(0, 8) == "/dev/fd/")
    return 1;
  if (path.substr(0, 8) == "/dev/std") {
    std::string_view rest = path.substr(8);
    return rest == "in" || rest == "out" || rest == "err";
  }
  return 0;
}

int sh_stat(const std::string &path, struct stat *finfo) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  // The system's descriptor directory is "/dev/fd/" itself, so descriptor names need no
  // translation.
  return stat(path.c_str(), finfo);
}

int sh_stataccess(const std::string &path, int mode) {
  struct stat st;
  if (sh_stat(path, &st) < 0)
    return -1;
  // Existence is all that a mode of 0 asks about.
  if (mode == F_OK)
    return 0;
  const uid_t euid = geteuid();
  if (euid == 0) {
    // The superuser may read and write anything, and execute what anyone may execute.
    if ((mode & X_OK) == 0)
      return 0;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
      return 0;
  }
  if (st.st_uid == euid)
    mode <<= 6;
  else if (group_member(st.st_gid))
    mode <<= 3;
  // Every permission asked for must be there: a read-only file fails a read-and-write test.
  if ((st.st_mode & static_cast<mode_t>(mode)) == static_cast<mode_t>(mode))
    return 0;
  errno = EACCES;
  return -1;
}

namespace {

// Exchanges the real and effective user ids, then the group ids, where they differ. Between
// two ids a process holds, the exchange is always allowed; should the system refuse to give
// the shell its own ids back, going on under the wrong identity would be worse than stopping.
bool exchange_ids(uid_t ruid, uid_t euid, gid_t rgid, gid_t egid) {
  if (ruid != euid && setreuid(euid, ruid) != 0)
    return false;
  if (rgid != egid && setregid(egid, rgid) != 0) {
    if (ruid != euid && setreuid(ruid, euid) != 0)
      fatal_error("cannot restore the user id: %s", std::strerror(errno));
    return false;
  }
  return true;
}

void restore_ids(uid_t ruid, uid_t euid, gid_t rgid, gid_t egid) {
  // The exchanged state has the roles reversed; undo the user ids first so that a privileged
  // effective id is back before the groups are set.
  if (ruid != euid && setreuid(ruid, euid) != 0)
    fatal_error("cannot restore the user id: %s", std::strerror(errno));
  if (rgid != egid && setregid(rgid, egid) != 0)
    fatal_error("cannot restore the group id: %s", std::strerror(errno));
}

} // namespace

int sh_euidaccess(const std::string &path, int mode) {
  const uid_t ruid = getuid(), euid = geteuid();
  const gid_t rgid = getgid(), egid = getegid();
  if (!exchange_ids(ruid, euid, rgid, egid))
    return sh_stataccess(path, mode);
  int r = access(path.c_str(), mode);
  int e = errno;
  restore_ids(ruid, euid, rgid, egid);
  errno = e;
  return r;
}

int sh_eaccess(const std::string &path, int mode) {
  if (path_is_devfd(path) || mode == F_OK)
    return sh_stataccess(path, mode);
  if (getuid() != geteuid() || getgid() != getegid())
    return sh_euidaccess(path, mode);
  int r = access(path.c_str(), mode);
  if (r == 0 && geteuid() == 0 && mode == X_OK)
    return sh_stataccess(path, mode);
  return r;
}
