// The table of remembered command locations.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hashlib.h"

// The location came from a relative PATH element.
inline constexpr int PHASH_RELATIVE = 0x1;
// A PATH element naming the current directory came before the one where it was found.
inline constexpr int PHASH_CHECK_DOT = 0x2;

struct phash_data {
  std::string path;
  int flags = 0;
};
// The name the variable store's YOSK_CMDS view uses for the same record.
using path_data = phash_data;
using phash_table = hash_table<std::unique_ptr<phash_data>>;

// Null until the first command is remembered.
extern std::unique_ptr<phash_table> hashed_filenames;

void phash_create();
// Forgets every remembered location.
void phash_flush();
// Remembers a copy of full_path for filename; nothing while hashing is off.
void phash_insert(std::string_view filename, std::string_view full_path, int check_dot, int found);
// 1 when the name was not remembered, else 0 (also 0 when hashing is off or there is no table).
int phash_remove(std::string_view filename);
// The remembered path to run for filename, checked against the current directory when a
// relative PATH element was involved; none when there is none. The lookup counts as a use of the
// location unless count_use is false.
std::optional<std::string> phash_search(std::string_view filename, bool count_use = true);
