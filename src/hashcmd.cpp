// Interim: phash_insert, which records the path only.
// The table of remembered command locations.
#include "hashcmd.h"

#include "flags.h"

std::unique_ptr<phash_table> hashed_filenames;

void phash_flush() {
  if (hashed_filenames)
    hash_flush(hashed_filenames.get());
}

void phash_insert(std::string_view filename, std::string_view full_path, int, int) {
  if (!hashing_enabled)
    return;
  if (!hashed_filenames)
    hashed_filenames = hash_create<std::unique_ptr<path_data>>(64);
  auto *e = hash_insert(std::string(filename), hashed_filenames.get(), 0);
  if (!e->data)
    e->data = std::make_unique<path_data>();
  e->data->path = full_path;
}
