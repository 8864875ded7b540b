// The table of remembered command locations.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "hashlib.h"

struct path_data {
  std::string path;
  int flags = 0;
};
using phash_table = hash_table<std::unique_ptr<path_data>>;

// Null until the first command is remembered.
extern std::unique_ptr<phash_table> hashed_filenames;

// Forgets every remembered location.
void phash_flush();
// Remembers a copy of full_path for filename; nothing while hashing is off.
void phash_insert(std::string_view filename, std::string_view full_path, int check_dot, int found);
