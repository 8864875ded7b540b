// Finding commands and files along PATH.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr int FS_EXISTS = 0x1;
inline constexpr int FS_EXECABLE = 0x2;

// 0 when the file does not exist; FS_EXECABLE when the current user may execute it.
int file_status(const char *name);
// The full path of the first executable of that name along PATH, else the first match that is
// not executable; a copy of the name when PATH is unset or empty; none when nothing is found.
std::optional<std::string> find_user_command(std::string_view name);
// The first readable file of that name found along PATH; none when there is none.
std::optional<std::string> find_path_file(std::string_view name);
