// Incremental history search (C-r, C-s): the search text is shown in the prompt's place and
// each key narrows or moves the match; any editing key ends the search and runs.
#include "lib/skarvel/sk_internal.h"

using namespace skarvel_internal;

namespace {

// The search text of the last search, reused by C-r C-r.
std::string last_search;

// Finds text from entry `from` (its occurrence before/after `pos` first) towards dir; the
// entry and the offset in *found_pos, or -1.
int find_match(const std::string &text, int from, int pos, int dir, int *found_pos) {
  const auto &list = history_list();
  for (int i = from; i >= 0 && i < history_length; i += dir) {
    const std::string &line = list[static_cast<std::size_t>(i)]->line;
    std::size_t at;
    if (dir < 0) {
      // rfind takes the highest start allowed, so the limit keeps a backward search at or before
      // pos in the first entry; older entries are searched from their end.
      std::size_t limit = i == from && pos >= 0 ? static_cast<std::size_t>(pos) : std::string::npos;
      at = line.rfind(text, limit);
    } else {
      std::size_t start = i == from && pos >= 0 ? static_cast<std::size_t>(pos) : 0;
      at = line.find(text, start);
    }
    if (at != std::string::npos) {
      *found_pos = static_cast<int>(at);
      return i;
    }
  }
  return -1;
}

std::string search_prompt(const std::string &text, int dir, bool failed) {
  return std::string("(") + (failed ? "failed " : "") + (dir < 0 ? "reverse-" : "") + "i-search)`" +
         text + "': ";
}

// Each pass shows the prompt, reads a key and turns it into a start entry and offset for
// find_match. A failed search leaves cur and match_pos alone, so the next key goes on from the
// last match. The ways out of the loop are breaks, which reach the code below it that clears the
// state bit and restores the prompt.
int incremental_search(int dir) {
  fix_buffer();
  std::string original = sk_line_buffer;
  int original_point = sk_point;
  int original_offset = history_editing_offset;
  std::string text;
  int cur = history_editing_offset;
  int match_pos = sk_point;
  bool failed = false;
  sk_skarvel_state |= SKS_ISEARCH;
  for (;;) {
    set_display_prompt(search_prompt(text, dir, failed));
    sk_redisplay();
    int key = sk_read_key();
    if (key < 0)
      break;
    int start_entry = cur;
    int start_pos = match_pos;
    if (key == 0x12 || key == 0x13) {
      int newdir = key == 0x12 ? -1 : 1;
      if (text.empty())
        text = last_search;
      dir = newdir;
      if (cur >= history_length) {
        start_entry = history_length - 1;
        start_pos = -1;
      } else if (dir < 0) {
        // One byte left of the match finds the next occurrence in the same entry; a match at
        // offset 0 leaves none, so the older entry is next.
        start_pos = match_pos - 1;
        if (start_pos < 0) {
          start_entry = cur - 1;
          start_pos = -1;
        }
      } else {
        start_pos = match_pos + 1;
      }
    } else if (key == 0x07) {
      // Must come before the text is put back, since it overwrites the buffer and the point.
      show_history_entry(original_offset);
      sk_replace_line(original, 1);
      sk_point = original_point;
      break;
    } else if (key == 0x7f || key == 0x08) {
      if (!text.empty())
        text.pop_back();
      // Shorter text may match nearer to where the search began, so it starts over from there.
      start_entry = original_offset >= history_length ? history_length - 1 : original_offset;
      start_pos = -1;
    } else if (key == 0x1b || key == 0x0a) {
      break;
    } else if (key >= 0x20 || key == '\t') {
      text += static_cast<char>(key);
      if (cur >= history_length) {
        start_entry = history_length - 1;
        start_pos = -1;
      } else if (dir > 0) {
        start_pos = match_pos;
      } else {
        // The limit includes the current match, which stays if it still fits: text grown to 2
        // bytes with a match at 4 gives 5.
        start_pos = match_pos + static_cast<int>(text.size()) - 1;
      }
    } else {
      unread_key(key);
      break;
    }
    if (text.empty()) {
      failed = false;
      continue;
    }
    // Reached on an empty history or when stepping beyond the oldest entry.
    if (start_entry < 0 || start_entry >= history_length) {
      failed = true;
      sk_ding();
      continue;
    }
    int pos;
    int found = find_match(text, start_entry, start_pos, dir, &pos);
    if (found < 0) {
      failed = true;
      sk_ding();
      continue;
    }
    failed = false;
    if (found != history_editing_offset)
      show_history_entry(found);
    cur = found;
    match_pos = pos;
    // show_history_entry moves the point, so this comes after it.
    sk_point = pos;
  }
  if (!text.empty())
    last_search = text;
  sk_skarvel_state &= ~SKS_ISEARCH;
  set_display_prompt(sk_prompt);
  return 0;
}

} // namespace

int sk_reverse_search_history(int, int) { return incremental_search(-1); }
int sk_forward_search_history(int, int) { return incremental_search(1); }
