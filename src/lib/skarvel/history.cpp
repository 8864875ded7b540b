// The history list: entries oldest first, an optional cap, and a position for walking it.
#include "lib/skarvel/history.h"

#include <cstdlib>

#include "lib/skarvel/sk_internal.h"

// Keeps the history in memory as one vector of owned entries that callers add to, take from,
// replace in, walk and search. history_length mirrors the vector's size, so each change of size is
// followed by sync_length(), and the range checks rely on it. Callers address entries by offset
// from 0, except in history_get(), whose numbers start at history_base. Stepping and
// history_search() share history_offset, so a successful search moves the place from which the
// next step starts.
int history_length = 0;
int history_base = 1;
int history_max_entries = 0;

namespace {

// The entries, oldest first.
std::vector<std::unique_ptr<hist_entry>> entries;
// The walking position; entries.size() is past the newest.
int history_offset = 0;
// The list is capped at history_max_entries.
bool history_stifled = false;

void sync_length() { history_length = static_cast<int>(entries.size()); }

// Drops the oldest entries beyond the cap, moving the numbering on.
void enforce_cap() {
  if (!history_stifled || static_cast<int>(entries.size()) <= history_max_entries)
    return;
  // With 12 entries, a cap of 10, base 1 and position 12, drop is 2: the base becomes 3 and the
  // position 10, so the surviving entries keep their numbers. A position inside the dropped part
  // becomes 0, the oldest survivor.
  std::size_t drop = entries.size() - static_cast<std::size_t>(history_max_entries);
  entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(drop));
  history_base += static_cast<int>(drop);
  history_offset = history_offset > static_cast<int>(drop) ? history_offset - static_cast<int>(drop) : 0;
  sync_length();
}

} // namespace

void using_history() { history_offset = history_length; }

void add_history(std::string_view line) {
  // With a cap of 0 the new entry would be dropped at once, so it is not added and the numbering
  // stays put.
  if (history_stifled && history_max_entries == 0)
    return;
  auto e = std::make_unique<hist_entry>();
  e->line = line;
  entries.push_back(std::move(e));
  sync_length();
  enforce_cap();
}

void add_history_time(std::string_view stamp) {
  if (!entries.empty())
    entries.back()->timestamp = stamp;
}

std::unique_ptr<hist_entry> remove_history(int which) {
  if (which < 0 || which >= history_length)
    return nullptr;
  // Moved out first, because the erase destroys whatever the slot still owns.
  std::unique_ptr<hist_entry> old = std::move(entries[static_cast<std::size_t>(which)]);
  entries.erase(entries.begin() + which);
  sync_length();
  if (history_offset > history_length)
    history_offset = history_length;
  return old;
}

std::unique_ptr<hist_entry> replace_history_entry(int which, std::string_view line,
                                                  std::optional<std::string> data) {
  if (which < 0 || which >= history_length)
    return nullptr;
  auto fresh = std::make_unique<hist_entry>();
  fresh->line = line;
  fresh->data = std::move(data);
  std::unique_ptr<hist_entry> &slot = entries[static_cast<std::size_t>(which)];
  fresh->timestamp = slot->timestamp;
  // After the swap fresh owns the old entry, which passes to the caller, while the list keeps the
  // old time stamp on the new line.
  std::swap(slot, fresh);
  return fresh;
}

// Taking the pointer by value is what frees the entry: the parameter is destroyed when the call
// ends.
void free_history_entry(std::unique_ptr<hist_entry>) {}

void clear_history() {
  entries.clear();
  history_offset = 0;
  sync_length();
}

void stifle_history(int max) {
  history_stifled = true;
  // A negative cap counts as 0, which empties the list.
  history_max_entries = max < 0 ? 0 : max;
  enforce_cap();
}

int unstifle_history() {
  int was = history_stifled ? history_max_entries : -1;
  history_stifled = false;
  return was;
}

int history_is_stifled() { return history_stifled ? 1 : 0; }

const std::vector<std::unique_ptr<hist_entry>> &history_list() { return entries; }

hist_entry *history_get(int number) {
  // With base 3, number 5 is offset 2.
  int i = number - history_base;
  if (i < 0 || i >= history_length)
    return nullptr;
  return entries[static_cast<std::size_t>(i)].get();
}

int where_history() { return history_offset; }

int history_set_pos(int pos) {
  if (pos < 0 || pos > history_length)
    return 0;
  history_offset = pos;
  return 1;
}

hist_entry *current_history() {
  if (history_offset < 0 || history_offset >= history_length)
    return nullptr;
  return entries[static_cast<std::size_t>(history_offset)].get();
}

hist_entry *previous_history() {
  if (history_offset <= 0)
    return nullptr;
  return entries[static_cast<std::size_t>(--history_offset)].get();
}

hist_entry *next_history() {
  // From the newest entry the step still moves, to past the end, so that a following
  // previous_history() returns the newest entry again.
  if (history_offset >= history_length - 1) {
    history_offset = history_length;
    return nullptr;
  }
  return entries[static_cast<std::size_t>(++history_offset)].get();
}

long history_get_time(const hist_entry *entry) {
  if (entry == nullptr || entry->timestamp.empty())
    return 0;
  return std::strtol(entry->timestamp.c_str(), nullptr, 10);
}

int history_search_pos(std::string_view string, int direction, int pos) {
  // A pos outside the list never enters the loop and gives -1.
  for (int i = pos; i >= 0 && i < history_length; i += direction < 0 ? -1 : 1)
    if (entries[static_cast<std::size_t>(i)]->line.find(string) != std::string::npos)
      return i;
  return -1;
}

namespace {

int search_from_offset(std::string_view string, int direction, bool anchored) {
  if (history_length == 0)
    return -1;
  // The entry at the position is tested first, so repeating a search without stepping finds the
  // same entry again.
  int i = history_offset;
  if (i >= history_length)
    i = history_length - 1;
  for (; i >= 0 && i < history_length; i += direction < 0 ? -1 : 1) {
    const std::string &line = entries[static_cast<std::size_t>(i)]->line;
    // A line shorter than string compares unequal, so the anchored form needs no length check.
    std::size_t at = anchored ? (line.compare(0, string.size(), string) == 0 ? 0 : std::string::npos)
                              : line.find(string);
    if (at != std::string::npos) {
      history_offset = i;
      return static_cast<int>(at);
    }
  }
  return -1;
}

} // namespace

int history_search(std::string_view string, int direction) {
  return search_from_offset(string, direction, false);
}

int history_search_prefix(std::string_view string, int direction) {
  return search_from_offset(string, direction, true);
}

void skarvel_internal::history_append_entries(std::vector<std::unique_ptr<hist_entry>> &&more) {
  if (history_stifled && history_max_entries == 0)
    return;
  entries.reserve(entries.size() + more.size());
  for (auto &e : more)
    entries.push_back(std::move(e));
  // The cap is applied once, after the whole batch, so the newest entries of the batch are the
  // ones kept.
  sync_length();
  enforce_cap();
}
