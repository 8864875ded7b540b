// The edit buffer's primitives with their undo records, undo groups, and the kill ring.
#include <algorithm>
#include <cctype>
#include <cwchar>
#include <cwctype>
#include <deque>

#include "lib/skarvel/sk_internal.h"

using namespace skarvel_internal;

// Keeps the line as a byte string with point, mark and end as offsets into it, next to an undo
// list and a ring of killed text. Edits go through sk_insert_text and sk_delete_text, which first
// let fix_buffer reconcile the shared globals, then change the string, tell the display and add an
// undo record. sk_do_undo plays records back newest first through the same two functions with
// recording switched off. Kills also hand the removed text to the ring. Offsets count bytes, so
// the helpers at the end find where characters begin.
std::string sk_line_buffer;
int sk_point = 0;
int sk_end = 0;
int sk_mark = 0;

bool skarvel_internal::this_command_killed = false;
bool skarvel_internal::last_command_killed = false;

namespace {

// An insert needs just its range to be undone, so its text stays empty; a delete keeps the removed
// bytes.
struct undo_record {
  int what;
  int start;
  int end;
  std::string text;
};
// Newest last.
std::vector<undo_record> undo_list;
// Self-inserted characters since the last other command merge into one insert record.
bool insert_run = false;
// While undoing, the primitives record nothing.
bool undoing = false;

// The kill ring, newest first, and its size.
std::deque<std::string> kill_ring;
constexpr std::size_t kill_ring_max = 10;

} // namespace

void skarvel_internal::fix_buffer() {
  if (sk_end < 0)
    sk_end = 0;
  // A caller that wrote a NUL or lowered sk_end shortened the line.
  std::size_t nul = sk_line_buffer.find('\0');
  if (nul != std::string::npos && static_cast<int>(nul) < sk_end)
    sk_end = static_cast<int>(nul);
  // Raising sk_end can't lengthen the line: with "abcdef", sk_end 3 cuts it to "abc", while sk_end
  // 9 is pulled back to 6.
  if (static_cast<std::size_t>(sk_end) < sk_line_buffer.size()) {
    sk_line_buffer.resize(static_cast<std::size_t>(sk_end));
    note_change(sk_end);
  } else if (static_cast<std::size_t>(sk_end) > sk_line_buffer.size())
    sk_end = static_cast<int>(sk_line_buffer.size());
  sk_point = std::clamp(sk_point, 0, sk_end);
  sk_mark = std::clamp(sk_mark, 0, sk_end);
}

void skarvel_internal::end_insert_run() { insert_run = false; }

void sk_add_undo(int what, int start, int end, std::string_view text) {
  if (undoing)
    return;
  // The new text must begin where the last insert ended: "a" at 0..1 and then "b" at 1..2 become
  // one record 0..2. Typing elsewhere starts a new record.
  if (what == UNDO_INSERT && insert_run && !undo_list.empty() &&
      undo_list.back().what == UNDO_INSERT && undo_list.back().end == start) {
    undo_list.back().end = end;
    return;
  }
  undo_list.push_back({what, start, end, std::string(text)});
}

void sk_free_undo_list() {
  undo_list.clear();
  insert_run = false;
}

int sk_insert_text(std::string_view text) {
  fix_buffer();
  if (text.empty())
    return 0;
  sk_line_buffer.insert(static_cast<std::size_t>(sk_point), text);
  int start = sk_point;
  sk_end = static_cast<int>(sk_line_buffer.size());
  sk_point += static_cast<int>(text.size());
  note_change(start);
  sk_add_undo(UNDO_INSERT, start, sk_point, "");
  // A mark exactly at the insertion point stays in front of the new text.
  if (sk_mark > start)
    sk_mark += static_cast<int>(text.size());
  return static_cast<int>(text.size());
}

int sk_delete_text(int from, int to) {
  fix_buffer();
  if (from > to)
    std::swap(from, to);
  from = std::clamp(from, 0, sk_end);
  to = std::clamp(to, 0, sk_end);
  if (from == to)
    return 0;
  std::string removed = sk_line_buffer.substr(static_cast<std::size_t>(from),
                                              static_cast<std::size_t>(to - from));
  sk_line_buffer.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  sk_end = static_cast<int>(sk_line_buffer.size());
  note_change(from);
  sk_add_undo(UNDO_DELETE, from, to, removed);
  // Offsets past the gap shift left and those inside fall to its start: deleting 2..5 moves a
  // point at 8 to 5 and one at 4 to 2.
  if (sk_point > to)
    sk_point -= to - from;
  else if (sk_point > from)
    sk_point = from;
  if (sk_mark > to)
    sk_mark -= to - from;
  else if (sk_mark > from)
    sk_mark = from;
  return to - from;
}

// The order of the arguments carries the direction: (8, 5) kills 5..8 as a backward kill, whose
// text goes in front of a joined entry. An empty range removes nothing but still counts as a kill,
// so the chain goes on.
int sk_kill_text(int from, int to) {
  fix_buffer();
  if (from == to) {
    this_command_killed = true;
    return 0;
  }
  bool backward = from > to;
  int a = std::min(from, to), b = std::max(from, to);
  a = std::clamp(a, 0, sk_end);
  b = std::clamp(b, 0, sk_end);
  std::string text = sk_line_buffer.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
  sk_delete_text(a, b);
  kill_ring_add(text, backward);
  return 0;
}

void skarvel_internal::kill_ring_add(std::string_view text, bool backward) {
  if (last_command_killed && !kill_ring.empty()) {
    if (backward)
      kill_ring.front().insert(0, text);
    else
      kill_ring.front().append(text);
  } else {
    kill_ring.emplace_front(text);
    if (kill_ring.size() > kill_ring_max)
      kill_ring.pop_back();
  }
  this_command_killed = true;
}

const std::string *skarvel_internal::kill_ring_top() {
  return kill_ring.empty() ? nullptr : &kill_ring.front();
}

const std::string *skarvel_internal::kill_ring_rotate() {
  if (kill_ring.empty())
    return nullptr;
  // With entries c, b, a the order becomes b, a, c; a lone entry comes back on top.
  kill_ring.push_back(std::move(kill_ring.front()));
  kill_ring.pop_front();
  return &kill_ring.front();
}

int sk_do_undo() {
  fix_buffer();
  if (undo_list.empty())
    return 0;
  // Without this flag the reversing edits would be recorded in turn, and sk_revert_line would
  // never empty the list.
  undoing = true;
  int depth = 0;
  do {
    undo_record r = std::move(undo_list.back());
    undo_list.pop_back();
    switch (r.what) {
    case UNDO_DELETE:
      sk_point = std::clamp(r.start, 0, sk_end);
      sk_insert_text(r.text);
      sk_point = r.start;
      break;
    case UNDO_INSERT:
      sk_delete_text(r.start, r.end);
      sk_point = r.start;
      break;
    case UNDO_END:
      // Records come back newest first, so a group's end is met before its beginning: the end
      // raises depth, and the loop runs until the matching beginning lowers it to 0. A lone insert
      // or delete leaves depth at 0 and stops after one pass.
      depth++;
      break;
    case UNDO_BEGIN:
      depth--;
      break;
    }
  } while (depth > 0 && !undo_list.empty());
  undoing = false;
  insert_run = false;
  fix_buffer();
  return 1;
}

// With clear_undo 0 the delete and insert form one group that a single undo reverses; otherwise
// the undo list is dropped, as its offsets belong to the old line. The text must not be a view of
// sk_line_buffer, which is emptied before the insert.
void sk_replace_line(std::string_view text, int clear_undo) {
  fix_buffer();
  if (!clear_undo)
    sk_add_undo(UNDO_BEGIN, 0, 0, "");
  sk_point = 0;
  sk_delete_text(0, sk_end);
  sk_insert_text(text);
  if (!clear_undo)
    sk_add_undo(UNDO_END, 0, 0, "");
  else
    sk_free_undo_list();
  sk_point = sk_end;
  sk_mark = 0;
}

int sk_insert(int count, int key) {
  if (key < 0 || key > 255)
    return 1;
  std::string one(1, static_cast<char>(key));
  // The rest of a UTF-8 character is read at once, so that it is inserted whole.
  int more = MB_CUR_MAX == 1 ? 0 : key >= 0xF0 && key < 0xF8 ? 3 : key >= 0xE0 ? 2 : key >= 0xC0 ? 1 : 0;
  // The chain above gives 2 for these bytes, which start no UTF-8 character.
  if (key >= 0xF8)
    more = 0;
  while (more-- > 0) {
    int k = sk_read_key();
    if (k < 0)
      break;
    if ((k & 0xC0) != 0x80) {
      unread_key(k);
      break;
    }
    one += static_cast<char>(k);
  }
  std::string text;
  for (int i = 0; i < std::clamp(count, 1, 10000); i++)
    text += one;
  sk_insert_text(text);
  // Undo takes back typed text a word at a time: a blank ends the word typed before it.
  insert_run = !(key == ' ' || key == '\t');
  return 0;
}

int sk_undo_command(int count, int) {
  for (int i = 0; i < std::max(count, 1); i++)
    if (!sk_do_undo()) {
      sk_ding();
      break;
    }
  return 0;
}

int sk_revert_line(int, int) {
  while (sk_do_undo()) {
  }
  return 0;
}

// Character helpers (UTF-8 aware through the locale).

int skarvel_internal::next_char(std::string_view s, int i) {
  if (i >= static_cast<int>(s.size()))
    return static_cast<int>(s.size());
  unsigned char c = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
  if (c < 0x80 || MB_CUR_MAX == 1)
    return i + 1;
  std::mbstate_t st{};
  std::size_t n = std::mbrlen(s.data() + i, s.size() - static_cast<std::size_t>(i), &st);
  // mbrlen reports bad or cut-off sequences as huge values; those step by one byte, so a caller's
  // loop still advances.
  if (n == 0 || n > s.size() - static_cast<std::size_t>(i))
    return i + 1;
  // Combining characters that follow belong to this character.
  int j = i + static_cast<int>(n);
  while (j < static_cast<int>(s.size())) {
    wchar_t wc;
    std::mbstate_t st2{};
    std::size_t m = std::mbrtowc(&wc, s.data() + j, s.size() - static_cast<std::size_t>(j), &st2);
    if (m == 0 || m > s.size() || wcwidth(wc) != 0)
      break;
    j += static_cast<int>(m);
  }
  return j;
}

namespace {

bool continuation(std::string_view s, int i) {
  return (static_cast<unsigned char>(s[static_cast<std::size_t>(i)]) & 0xC0) == 0x80;
}

bool combining_at(std::string_view s, int i) {
  wchar_t wc;
  std::mbstate_t st{};
  std::size_t n = std::mbrtowc(&wc, s.data() + i, s.size() - static_cast<std::size_t>(i), &st);
  return n > 0 && n <= s.size() && static_cast<unsigned char>(s[static_cast<std::size_t>(i)]) >= 0x80 &&
         wcwidth(wc) == 0;
}

} // namespace

int skarvel_internal::prev_char(std::string_view s, int i) {
  if (i <= 0)
    return 0;
  if (MB_CUR_MAX == 1)
    return i - 1;
  int j = i - 1;
  // From offset 3 in the three bytes of "aé", this steps over the continuation byte at 2 and stops
  // at 1.
  while (j > 0 && continuation(s, j))
    j--;
  // A combining character belongs to the character before it.
  while (j > 0 && combining_at(s, j)) {
    int k = j - 1;
    while (k > 0 && continuation(s, k))
      k--;
    j = k;
  }
  return j;
}

bool skarvel_internal::is_word_char(std::string_view s, int i) {
  // Out-of-range offsets count as no word character, so a scan may probe one step beyond either
  // end.
  if (i < 0 || i >= static_cast<int>(s.size()))
    return false;
  unsigned char c = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
  if (c < 0x80 || MB_CUR_MAX == 1)
    return std::isalnum(c) != 0;
  wchar_t wc;
  std::mbstate_t st{};
  std::size_t n = std::mbrtowc(&wc, s.data() + i, s.size() - static_cast<std::size_t>(i), &st);
  if (n == 0 || n > s.size())
    return false;
  return std::iswalnum(static_cast<wint_t>(wc)) != 0;
}
