// Finding commands and files: the remembered locations first, a name with a slash as it is, or a
// walk along PATH; and what the current user may do with a file.
#include "findcmd.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "execute_cmd.h"
#include "flags.h"
#include "general.h"
#include "hashcmd.h"
#include "lib/sh/makepath.h"
#include "quit.h"
#include "shell.h"
#include "variables.h"

// Turns command and file names into paths by running stat on candidates, and reports what the
// effective user may do with a file. search_for_command tries the remembered locations first, then
// walks PATH, where find_in_path_element judges one candidate per element against the FS_ flags. A
// walk keeps its state in the globals here, so they must be reset and stat_dot called before the
// first element, and a second walk started inside one would overwrite them. dot_found_in_search
// outlives the walk, because search_for_command passes it on when remembering the path.
int dot_found_in_search = 0;

namespace {

// The first existing file that is not executable, kept during one walk as the answer when no
// executable turns up.
std::optional<std::string> file_to_lose_on;

// The matches user_command_matches collected, and the next one to hand out.
std::vector<std::string> command_match_list;
std::size_t match_index = 0;

// The device and inode of "." at the start of a walk.
struct stat dot_stat;

void stat_dot() {
  // On failure the fields are zeroed so that an element is not compared with the directory of an
  // earlier walk.
  if (stat(".", &dot_stat) < 0) {
    dot_stat.st_dev = 0;
    dot_stat.st_ino = 0;
  }
}

std::optional<std::string> find_absolute_program(std::string_view name, int flags) {
  std::string n(name);
  int st = file_status(n.c_str());
  if (!(st & FS_EXISTS))
    return std::nullopt;
  // Only FS_EXISTS, or FS_EXEC_ONLY on an executable, accepts a name with a slash.
  // FS_EXEC_PREFERRED or FS_READABLE alone gives none, even when the file is there.
  if ((flags & FS_EXISTS) || ((flags & FS_EXEC_ONLY) && (st & FS_EXECUTABLE)))
    return n;
  return std::nullopt;
}

std::optional<std::string> find_in_path_element(std::string_view name, std::string element,
                                                int flags) {
  if (!element.empty() && element[0] == '~')
    element = yosk_tilde_expand(element, 0);
  // Only elements that begin with a dot are compared, so the current directory written as an
  // absolute path does not set the flag. Once it is set, the extra stat is skipped for the rest of
  // the walk.
  if (!dot_found_in_search && !element.empty() && element[0] == '.') {
    struct stat st;
    if (stat(element.c_str(), &st) == 0 && st.st_dev == dot_stat.st_dev &&
        st.st_ino == dot_stat.st_ino)
      dot_found_in_search = 1;
  }
  std::string full_path = sh_makepath(element, name, 0);
  int status = file_status(full_path.c_str());
  if (!(status & FS_EXISTS))
    return std::nullopt;
  if (flags & FS_EXISTS)
    return full_path;
  if ((flags & FS_READABLE) && (status & FS_READABLE))
    return full_path;
  // file_status gives a directory no FS_EXECUTABLE bit, so a directory does not get through here
  // even without FS_NO_DIRS.
  if ((status & FS_EXECUTABLE) && (flags & (FS_EXEC_ONLY | FS_EXEC_PREFERRED)) &&
      (!(flags & FS_NO_DIRS) || !(status & FS_DIRECTORY))) {
    file_to_lose_on.reset();
    return full_path;
  }
  // Only the first such file is kept. It may be a directory, which is why
  // find_user_command_in_path tests the fallback again.
  if ((flags & FS_EXEC_PREFERRED) && !file_to_lose_on)
    file_to_lose_on = full_path;
  // A non-executable counts as no match here, so the walk goes on. With PATH=/a:/b, /a/x of mode
  // 644 and /b/x of mode 755, the answer is /b/x; without /b/x the fallback /a/x is used.
  if ((flags & (FS_EXEC_ONLY | FS_EXEC_PREFERRED)) ||
      ((flags & FS_NO_DIRS) && (status & FS_DIRECTORY)) ||
      ((flags & FS_READABLE) && !(status & FS_READABLE)))
    return std::nullopt;
  return full_path;
}

std::optional<std::string> find_user_command_in_path(std::string_view name,
                                                     const std::string *path_list, int flags) {
  dot_found_in_search = 0;
  if (absolute_program(name))
    return find_absolute_program(name, flags);
  // Without a list there is nothing to walk, and the name comes back as given, with no check that
  // it exists.
  if (!path_list || path_list->empty())
    return std::string(name);

  file_to_lose_on.reset();
  stat_dot();
  int path_index = 0;
  while (std::optional<std::string> element = get_next_path_element(*path_list, &path_index)) {
    quit_check();
    std::optional<std::string> match = find_in_path_element(name, std::move(*element), flags);
    if (!match)
      continue;
    if (is_directory(match->c_str()))
      continue;
    file_to_lose_on.reset();
    return match;
  }
  // Moving from an optional leaves it holding an emptied string, so the reset is needed to make it
  // hold nothing.
  std::optional<std::string> fallback = std::move(file_to_lose_on);
  file_to_lose_on.reset();
  if (fallback && (flags & FS_NO_DIRS) && is_directory(fallback->c_str()))
    return std::nullopt;
  return fallback;
}

std::optional<std::string> find_user_command_internal(std::string_view name, int flags) {
  shell_variable *var = find_variable_tempenv("PATH");
  const std::string *path_list = var ? get_variable_value(var) : nullptr;
  if (!path_list || path_list->empty())
    return std::string(name);
  return find_user_command_in_path(name, path_list, flags);
}

} // namespace

int file_status(const char *name) {
  struct stat finfo;
  if (stat(name, &finfo) < 0)
    return 0;
  // Directories return early, with neither the read nor the execute bit, whatever their mode.
  if (S_ISDIR(finfo.st_mode))
    return FS_EXISTS | FS_DIRECTORY;

  int r = FS_EXISTS;
  uid_t euid = geteuid();
  // Root may read any file, but it counts as executable only if at least one of the three execute
  // bits is set.
  if (euid == 0) {
    r |= FS_READABLE;
    if (finfo.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
      r |= FS_EXECUTABLE;
    return r;
  }
  mode_t read_bit, exec_bit;
  // Only the first class that fits decides, as in the kernel's check. A file of mode 604 owned by
  // someone else gives a member of its group just FS_EXISTS, although others may read it.
  if (finfo.st_uid == euid) {
    read_bit = S_IRUSR;
    exec_bit = S_IXUSR;
  } else if (group_member(finfo.st_gid)) {
    read_bit = S_IRGRP;
    exec_bit = S_IXGRP;
  } else {
    read_bit = S_IROTH;
    exec_bit = S_IXOTH;
  }
  if (finfo.st_mode & exec_bit)
    r |= FS_EXECUTABLE;
  if (finfo.st_mode & read_bit)
    r |= FS_READABLE;
  return r;
}

int executable_file(const char *file) {
  int s = file_status(file);
  if (s & FS_DIRECTORY)
    errno = EISDIR;
  return (s & FS_EXECUTABLE) && !(s & FS_DIRECTORY);
}

int is_directory(const char *file) { return file_status(file) & FS_DIRECTORY; }

int executable_or_directory(const char *file) {
  int s = file_status(file);
  return (s & FS_EXECUTABLE) || (s & FS_DIRECTORY);
}

std::optional<std::string> find_user_command(std::string_view name) {
  return find_user_command_internal(name, FS_EXEC_PREFERRED | FS_NO_DIRS);
}

std::optional<std::string> find_path_file(std::string_view name) {
  return find_user_command_internal(name, FS_READABLE);
}

// The caller starts the index at 0 and passes it back unchanged. "/bin::/lib" gives "/bin", "."
// and "/lib".
std::optional<std::string> get_next_path_element(std::string_view path_list,
                                                 int *path_index_pointer) {
  std::optional<std::string> path = extract_colon_unit(path_list, path_index_pointer);
  if (!path)
    return std::nullopt;
  if (path->empty())
    return std::string(".");
  return path;
}

std::optional<std::string> search_for_command(std::string_view pathname, int flags) {
  // A PATH given as a prefix of this command is used for it alone: the table is left untouched.
  shell_variable *path = find_variable_tempenv("PATH");
  bool temp_path = path && tempvar_p(path);

  if (absolute_program(pathname))
    return std::string(pathname);
  const bool look_only = (flags & SFC_LOOK_ONLY) != 0;
  if (!temp_path) {
    if (std::optional<std::string> hashed = phash_search(pathname, !look_only)) {
      // A remembered path is returned without a stat unless POSIX mode or check_hashed_filenames
      // asks for one; a stale entry is then dropped and the search goes on.
      if (!posixly_correct && !check_hashed_filenames)
        return hashed;
      int st = file_status(hashed->c_str());
      if ((st & (FS_EXISTS | FS_EXECUTABLE)) == (FS_EXISTS | FS_EXECUTABLE))
        return hashed;
      if (!look_only)
        phash_remove(pathname);
    }
  }

  if (temp_path) {
    const std::string *value = get_variable_value(path);
    if (!value || value->empty())
      return std::string(pathname);
    return find_user_command_in_path(pathname, value, FS_EXEC_PREFERRED | FS_NO_DIRS);
  }
  std::optional<std::string> command = find_user_command(pathname);
  // dot_found_in_search still describes the walk just made, so it must be read before another one
  // resets it.
  if (command && (flags & SFC_REMEMBER) && hashing_enabled)
    phash_insert(pathname, *command, dot_found_in_search, 1);
  return command;
}

std::optional<std::string> user_command_matches(std::string_view name, int flags, int state) {
  // The list and index are shared by all callers: a new call with state 0 discards the matches
  // another sequence has not yet fetched.
  if (state == 0) {
    command_match_list.clear();
    if (absolute_program(name)) {
      if (std::optional<std::string> m = find_absolute_program(name, flags))
        command_match_list.push_back(std::move(*m));
    } else {
      file_to_lose_on.reset();
      dot_found_in_search = 0;
      stat_dot();
      const std::string *path_list = get_string_value("PATH");
      int path_index = 0;
      if (path_list)
        while (std::optional<std::string> element =
                   get_next_path_element(*path_list, &path_index)) {
          quit_check();
          if (std::optional<std::string> m = find_in_path_element(name, std::move(*element), flags))
            command_match_list.push_back(std::move(*m));
          // Each element is judged alone here; a fallback is not offered as a match, so it is
          // dropped.
          file_to_lose_on.reset();
        }
    }
    match_index = 0;
  }
  if (match_index >= command_match_list.size())
    return std::nullopt;
  return command_match_list[match_index++];
}
