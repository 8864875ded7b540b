// Finding commands and files: the remembered locations first, a name with a slash as it is, or a
// walk along PATH; and what the current user may do with a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// File status bits; most are also search flags.
inline constexpr int FS_EXISTS = 0x1;
inline constexpr int FS_EXECUTABLE = 0x2;
inline constexpr int FS_EXEC_PREFERRED = 0x4;
inline constexpr int FS_EXEC_ONLY = 0x8;
inline constexpr int FS_DIRECTORY = 0x10;
inline constexpr int FS_NO_DIRS = 0x20;
inline constexpr int FS_READABLE = 0x40;
// The older name of FS_EXECUTABLE, which start-up code uses.
inline constexpr int FS_EXECABLE = FS_EXECUTABLE;

// search_for_command remembers a path found along PATH.
inline constexpr int SFC_REMEMBER = 0x1;
// search_for_command leaves the remembered locations as they are: no use counted, no stale entry
// forgotten (the search is made for a child that would have done that in its own copy).
inline constexpr int SFC_LOOK_ONLY = 0x2;

// Set by a PATH walk that passed an element naming the current directory.
extern int dot_found_in_search;

// FS_* bits for the current user; 0 when the file does not exist.
int file_status(const char *name);
// An executable that is not a directory; a directory sets errno to EISDIR.
int executable_file(const char *file);
int is_directory(const char *file);
int executable_or_directory(const char *file);
// The command's path along PATH, preferring executables and never a directory.
std::optional<std::string> find_user_command(std::string_view name);
// A readable file along PATH.
std::optional<std::string> find_path_file(std::string_view name);
// The full path to run for a command name; none when nothing is found.
std::optional<std::string> search_for_command(std::string_view pathname, int flags);
// Every match along PATH: state 0 collects them and gives the first, later calls the next ones;
// none after the last.
std::optional<std::string> user_command_matches(std::string_view name, int flags, int state);
// The next element of a colon-separated list ("." for an empty one); none at the end.
std::optional<std::string> get_next_path_element(std::string_view path_list,
                                                 int *path_index_pointer);
