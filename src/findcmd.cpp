// Interim: file_status, find_user_command and find_path_file, a plain walk along PATH.
// Finding commands and files along PATH.
#include "findcmd.h"

#include <sys/stat.h>
#include <unistd.h>

#include "variables.h"

int file_status(const char *name) {
  struct stat st;
  if (stat(name, &st) < 0)
    return 0;
  int r = FS_EXISTS;
  if (!S_ISDIR(st.st_mode) && access(name, X_OK) == 0)
    r |= FS_EXECABLE;
  return r;
}

std::optional<std::string> find_user_command(std::string_view name) {
  const std::string *path = get_string_value("PATH");
  if (!path || path->empty())
    return std::string(name);
  std::optional<std::string> first_found;
  std::size_t i = 0;
  while (i <= path->size()) {
    std::size_t j = path->find(':', i);
    if (j == std::string::npos)
      j = path->size();
    std::string dir = path->substr(i, j - i);
    std::string full = (dir.empty() ? std::string(".") : dir) + "/" + std::string(name);
    int st = file_status(full.c_str());
    if (st & FS_EXECABLE)
      return full;
    if ((st & FS_EXISTS) && !first_found)
      first_found = full;
    i = j + 1;
  }
  return first_found;
}

std::optional<std::string> find_path_file(std::string_view name) {
  const std::string *path = get_string_value("PATH");
  if (!path || path->empty())
    return std::nullopt;
  std::size_t i = 0;
  while (i <= path->size()) {
    std::size_t j = path->find(':', i);
    if (j == std::string::npos)
      j = path->size();
    std::string full = j == i ? std::string(".") : path->substr(i, j - i);
    full += '/';
    full += name;
    struct stat st;
    if (stat(full.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && access(full.c_str(), R_OK) == 0)
      return full;
    i = j + 1;
  }
  return std::nullopt;
}
