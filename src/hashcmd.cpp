// The table of remembered command locations.
#include "hashcmd.h"

#include "findcmd.h"
#include "flags.h"
#include "general.h"

// Maps command names to paths in a table created on demand and emptied in place by a flush.
// Inserts flag entries whose answer depends on the current directory, and searches use those flags
// to try a "./" candidate before giving the stored path.
std::unique_ptr<phash_table> hashed_filenames;

namespace {
// Buckets of the table.
constexpr int FILENAME_HASH_BUCKETS = 64;
} // namespace

void phash_create() {
  if (!hashed_filenames)
    hashed_filenames = hash_create<std::unique_ptr<phash_data>>(FILENAME_HASH_BUCKETS);
}

void phash_flush() {
  if (hashed_filenames)
    hash_flush(hashed_filenames.get());
}

void phash_insert(std::string_view filename, std::string_view full_path, int check_dot, int found) {
  if (!hashing_enabled)
    return;
  phash_create();
  // A name already present yields its existing entry, so the path, flags and count below are all
  // overwritten.
  auto *item = hash_insert(std::string(filename), hashed_filenames.get(), 0);
  if (!item->data)
    item->data = std::make_unique<phash_data>();
  item->data->path = full_path;
  item->data->flags = 0;
  if (check_dot)
    item->data->flags |= PHASH_CHECK_DOT;
  if (full_path.empty() || full_path[0] != '/')
    item->data->flags |= PHASH_RELATIVE;
  item->hit_count = found;
}

int phash_remove(std::string_view filename) {
  if (!hashing_enabled || !hashed_filenames)
    return 0;
  // The unlinked entry is a temporary, destroyed here together with its data.
  return hash_remove(filename, hashed_filenames.get(), 0) ? 0 : 1;
}

std::optional<std::string> phash_search(std::string_view filename, bool count_use) {
  if (!hashing_enabled || !hashed_filenames)
    return std::nullopt;
  auto *item = hash_search(filename, hashed_filenames.get(), 0);
  if (!item || !item->data)
    return std::nullopt;
  // hash_search counted the lookup as a use.
  if (!count_use)
    item->hit_count--;
  const phash_data &data = *item->data;
  if (data.flags & (PHASH_RELATIVE | PHASH_CHECK_DOT)) {
    // A command found through "." may be another file after a change of directory.
    std::string_view path = (data.flags & PHASH_RELATIVE) ? std::string_view(data.path) : filename;
    // With only PHASH_CHECK_DOT set, "ls" stored as "/bin/ls" tries "./ls" first; a relative
    // "bin/ls" becomes "./bin/ls".
    std::string dotted = path.substr(0, 2) == "./" ? std::string(path) : "./" + std::string(path);
    if (executable_file(dotted.c_str()))
      return dotted;
    if (!data.path.empty() && data.path[0] == '.') {
      std::string dir = data.path;
      std::size_t slash = dir.rfind('/');
      if (slash != std::string::npos)
        dir.resize(slash);
      // The candidate just failed, so a stored "./foo", whose directory is the current one, counts
      // as not remembered.
      if (same_file(".", dir, nullptr, nullptr))
        return std::nullopt;
    }
  }
  return data.path;
}
