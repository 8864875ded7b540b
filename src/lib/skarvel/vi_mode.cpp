// vi mode: insertion and command mode, the motions, the d/c/y operators, put, replace, case
// change, undo and the . repeat of the last change, and searching history with / and ?.
#include <algorithm>
#include <cctype>

#include "lib/skarvel/sk_internal.h"

using namespace skarvel_internal;

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
char at(int i) { return sk_line_buffer[static_cast<std::size_t>(i)]; }

// Character classes of vi words: word characters, other punctuation, blanks.
int vi_class(int i) {
  // Positions outside the line count as blank, so the word motions can ask for the class at sk_end
  // without a check of their own.
  if (i < 0 || i >= sk_end)
    return 0;
  char c = at(i);
  if (blank(c))
    return 0;
  if (is_word_char(sk_line_buffer, i) || c == '_')
    return 1;
  return 2;
}

// The start of the next word: skips the rest of the run under pos, then the blanks after it. In
// "foo.bar baz" from 0, w stops at 3 on the '.', while big joins every non-blank and stops at 8.
// With no further word the result is sk_end, which is past the last character.
int fword(int pos, bool big) {
  if (pos >= sk_end)
    return sk_end;
  int cls = vi_class(pos);
  if (cls != 0) {
    while (pos < sk_end && (big ? vi_class(pos) != 0 : vi_class(pos) == cls))
      pos = next_char(sk_line_buffer, pos);
  }
  while (pos < sk_end && vi_class(pos) == 0)
    pos++;
  return pos;
}

// Steps back one character before looking, so that a cursor already on the start of a word goes to
// the word before. In "foo.bar baz" from 8, b gives 4 and B gives 0.
int bword(int pos, bool big) {
  if (pos <= 0)
    return 0;
  pos = prev_char(sk_line_buffer, pos);
  while (pos > 0 && vi_class(pos) == 0)
    pos--;
  int cls = vi_class(pos);
  while (pos > 0) {
    int p = prev_char(sk_line_buffer, pos);
    if (big ? vi_class(p) == 0 : vi_class(p) != cls)
      break;
    pos = p;
  }
  return pos;
}

// Gives the index of a word's last character, not the one after it, so an operator has to add that
// character itself. The first step forward makes a repeated e move on: in "foo.bar" from 0 it
// gives 2, then 3.
int eword(int pos, bool big) {
  if (pos >= sk_end - 1)
    return std::max(sk_end - 1, 0);
  pos = next_char(sk_line_buffer, pos);
  while (pos < sk_end && vi_class(pos) == 0)
    pos++;
  int cls = vi_class(pos);
  while (pos < sk_end) {
    int n = next_char(sk_line_buffer, pos);
    if (n >= sk_end || (big ? vi_class(n) == 0 : vi_class(n) != cls))
      break;
    pos = n;
  }
  return pos;
}

// A count of zero or less still makes one step, and the upper bound keeps a huge typed count from
// looping for long.
int repeat(int count, int pos, int (*step)(int, bool), bool big) {
  for (int n = 0; n < std::clamp(count, 1, 100000); n++)
    pos = step(pos, big);
  return pos;
}

// Keeps the cursor on a character in command mode.
void keep_on_char() {
  // The cursor may not rest behind the text here as it does in insertion mode: with five
  // single-byte characters, point 5 becomes 4. An empty line keeps its point.
  fix_buffer();
  if (sk_end > 0 && sk_point >= sk_end)
    sk_point = prev_char(sk_line_buffer, sk_end);
}

// The last f/F/t/T search, for ; and ,.
int last_search_char = -1;
// One of f, F, t and T; it has a meaning only once last_search_char is no longer negative.
int last_search_kind = 0;

// Each round of the count starts from the match of the round before. sk_point is written only
// after the last round succeeds, so a search that fails leaves the cursor where it was.
int do_char_search(int count, int kind, int c) {
  fix_buffer();
  int pos = sk_point;
  for (int n = 0; n < std::max(count, 1); n++) {
    int i = pos;
    bool found = false;
    if (kind == 'f' || kind == 't') {
      i = next_char(sk_line_buffer, i);
      // A t search stops one short of its match, so a repeat with ; would find the same character
      // again and stay put. The first round therefore passes over a match right next to the
      // cursor; T does the same backwards.
      if (kind == 't' && i < sk_end && at(i) == c && n == 0)
        i = next_char(sk_line_buffer, i);
      for (; i < sk_end; i = next_char(sk_line_buffer, i))
        if (at(i) == c) {
          found = true;
          break;
        }
    } else {
      if (i == 0)
        break;
      i = prev_char(sk_line_buffer, i);
      if (kind == 'T' && i > 0 && at(i) == c && n == 0)
        i = prev_char(sk_line_buffer, i);
      for (;; i = prev_char(sk_line_buffer, i)) {
        if (at(i) == c) {
          found = true;
          break;
        }
        if (i == 0)
          break;
      }
    }
    // Too few matches for the count fail the whole search: 3fx on a line with two x further on
    // does not move at all.
    if (!found)
      return sk_ding();
    pos = i;
  }
  if (kind == 't')
    pos = prev_char(sk_line_buffer, pos);
  else if (kind == 'T')
    pos = next_char(sk_line_buffer, pos);
  sk_point = pos;
  return 0;
}

// The keys of the last change, replayed by '.'.
std::string last_change;
// The keys of the change in progress. They reach last_change only through end_change, so an
// abandoned change leaves the earlier one for '.' to repeat.
std::string recording;
bool recording_on = false;
// Set while '.' feeds its keys back: begin_change then does nothing, and the replay cannot
// overwrite last_change.
bool replaying = false;

void begin_change(int key) {
  if (replaying)
    return;
  recording.clear();
  // Only a count that was typed is stored, as digits before the key: 3x is kept as "3x", a plain x
  // as "x". sk_vi_redo relies on this layout to swap the count.
  if (sk_explicit_arg)
    recording = std::to_string(sk_numeric_arg);
  recording += static_cast<char>(key);
  recording_on = true;
  key_recorder = &recording;
}

// Used alone, this abandons a change without touching last_change; key_recorder must not stay set
// once the change is over.
void stop_recording() {
  recording_on = false;
  key_recorder = nullptr;
}

// Does nothing when no recording is open, which lets sk_vi_movement_mode call it on each switch,
// also from command mode or during a replay.
void end_change() {
  if (recording_on) {
    last_change = recording;
    stop_recording();
  }
}

int read_recorded_key() { return sk_read_key(); }

// Applies a motion read from the keyboard; the range [*from, *to) it covers.
bool read_motion(int op, int count, int *from, int *to) {
  // The cursor is left at start whatever the outcome; the calling operator moves it. *from and *to
  // are set only when the result is true.
  int start = sk_point;
  int c = read_recorded_key();
  int mult = 1;
  // A count may also follow the operator, and the two multiply: 2d3w covers 2 * 3 = 6 words. A
  // first 0 is not a digit here but the motion to the line start.
  if (c >= '1' && c <= '9') {
    mult = 0;
    while (c >= '0' && c <= '9') {
      mult = mult * 10 + (c - '0');
      c = read_recorded_key();
    }
  }
  int n = std::max(count, 1) * mult;
  // The operator's own letter typed again (dd, cc, yy) takes the whole line, whatever the count.
  if (c == op) {
    *from = 0;
    *to = sk_end;
    return true;
  }
  int end = start;
  bool inclusive = false;
  switch (c) {
  case 'h':
  case 0x7f:
  case 0x08:
    for (int i = 0; i < n && end > 0; i++)
      end = prev_char(sk_line_buffer, end);
    break;
  case 'l':
  case ' ':
    for (int i = 0; i < n && end < sk_end; i++)
      end = next_char(sk_line_buffer, end);
    break;
  case 'w':
  case 'W':
    // cw changes to the end of the word, as in vi.
    if (op == 'c' && vi_class(start) != 0) {
      end = repeat(n, start, [](int p, bool big) { return eword(p, big); }, c == 'W');
      // eword leaves the current character first, so on the last character of a word it would run
      // into the next word. In "a bc" from 0 it gives 3; setting end back to start makes the range
      // [0, 1), just the "a".
      if (n == 1 && vi_class(start) != vi_class(next_char(sk_line_buffer, start)) && c == 'w')
        end = start;
      inclusive = true;
    } else {
      // Here the blanks after the word belong to the range: dw at the start of "foo bar" covers
      // [0, 4).
      end = repeat(n, start, fword, c == 'W');
    }
    break;
  case 'b':
  case 'B':
    end = repeat(n, start, bword, c == 'B');
    break;
  case 'e':
  case 'E':
    end = repeat(n, start, eword, c == 'E');
    inclusive = true;
    break;
  case '0':
    end = 0;
    break;
  case '$':
    end = sk_end;
    break;
  case '^':
    end = 0;
    while (end < sk_end && blank(at(end)))
      end++;
    break;
  case 'f':
  case 'F':
  case 't':
  case 'T': {
    int ch = read_recorded_key();
    if (ch < 0)
      return false;
    last_search_char = ch;
    last_search_kind = c;
    // do_char_search reports its match by moving sk_point, so the cursor is saved, read as the end
    // of the range and put back.
    int save = sk_point;
    if (do_char_search(n, c, ch) != 0) {
      sk_point = save;
      return false;
    }
    end = sk_point;
    sk_point = save;
    // Forward searches include the character they land on; F and T run backwards and leave out the
    // one under the cursor.
    inclusive = c == 'f' || c == 't';
    break;
  }
  default:
    sk_ding();
    return false;
  }
  *from = std::min(start, end);
  *to = std::max(start, end);
  // Turns the index of the last covered character into an exclusive bound, by a whole character
  // rather than a byte.
  if (inclusive && *to < sk_end)
    *to = next_char(sk_line_buffer, *to);
  return true;
}

void enter_insert() { set_current_keymap(&vi_insertion_keymap); }

// The vi search text, read on the line after '/' or '?'.
std::string vi_search_text;
int vi_search_dir = -1;

} // namespace

// A recording that the previous line left open is dropped here, so its keys do not run on into the
// new line.
void skarvel_internal::vi_line_start() {
  if (sk_editing_mode == 0)
    set_current_keymap(&vi_insertion_keymap);
  stop_recording();
}

int sk_vi_start_inserting(int key, int, int) {
  (void)key;
  enter_insert();
  return 0;
}

int sk_vi_movement_mode(int, int) {
  // In insertion mode the cursor stands behind the last typed character, so leaving it steps back
  // onto that character. The keymap test keeps a further Escape in command mode from walking left.
  if (current_keymap() != &vi_movement_keymap && sk_point > 0)
    sk_point = prev_char(sk_line_buffer, sk_point);
  set_current_keymap(&vi_movement_keymap);
  // Closes the recording that i, a, c, s and the like left open, so that '.' repeats the typed
  // text along with the command.
  end_change();
  end_insert_run();
  return 0;
}

// There is no end_change here: the recording stays open while text is typed, until
// sk_vi_movement_mode closes it.
int sk_vi_insertion_mode(int, int key) {
  begin_change(key);
  enter_insert();
  return 0;
}

int sk_vi_append_mode(int, int key) {
  begin_change(key);
  fix_buffer();
  if (sk_point < sk_end)
    sk_point = next_char(sk_line_buffer, sk_point);
  enter_insert();
  return 0;
}

int sk_vi_append_eol(int, int key) {
  begin_change(key);
  fix_buffer();
  sk_point = sk_end;
  enter_insert();
  return 0;
}

int sk_vi_insert_beg(int, int key) {
  begin_change(key);
  sk_vi_first_print(1, key);
  enter_insert();
  return 0;
}

int sk_vi_fword(int count, int) {
  fix_buffer();
  sk_point = repeat(count, sk_point, fword, false);
  // fword may return sk_end, where a command-mode cursor may not stay.
  keep_on_char();
  return 0;
}
int sk_vi_fWord(int count, int) {
  fix_buffer();
  sk_point = repeat(count, sk_point, fword, true);
  keep_on_char();
  return 0;
}
int sk_vi_bword(int count, int) {
  fix_buffer();
  sk_point = repeat(count, sk_point, bword, false);
  return 0;
}
int sk_vi_bWord(int count, int) {
  fix_buffer();
  sk_point = repeat(count, sk_point, bword, true);
  return 0;
}
int sk_vi_eword(int count, int) {
  fix_buffer();
  sk_point = repeat(count, sk_point, eword, false);
  return 0;
}
int sk_vi_eWord(int count, int) {
  fix_buffer();
  sk_point = repeat(count, sk_point, eword, true);
  return 0;
}
int sk_vi_end_word(int count, int key) {
  return key == 'E' ? sk_vi_eWord(count, key) : sk_vi_eword(count, key);
}
int sk_vi_next_word(int count, int key) {
  return key == 'W' ? sk_vi_fWord(count, key) : sk_vi_fword(count, key);
}
int sk_vi_prev_word(int count, int key) {
  return key == 'B' ? sk_vi_bWord(count, key) : sk_vi_bword(count, key);
}

int sk_vi_first_print(int, int) {
  fix_buffer();
  sk_point = 0;
  while (sk_point < sk_end && blank(at(sk_point)))
    sk_point++;
  return 0;
}

// Columns count from 1, so 5| goes to the fifth character; a column beyond the text ends on the
// last one.
int sk_vi_column(int count, int) {
  fix_buffer();
  int pos = 0;
  for (int n = 1; n < count && pos < sk_end; n++)
    pos = next_char(sk_line_buffer, pos);
  sk_point = pos;
  keep_on_char();
  return 0;
}

int sk_vi_delete(int count, int key) {
  fix_buffer();
  if (sk_end == 0)
    return sk_ding();
  // Begun only after the empty-line test, so an x that just rings the bell leaves no recording
  // open.
  begin_change(key);
  int to = sk_point;
  for (int n = 0; n < std::max(count, 1) && to < sk_end; n++)
    to = next_char(sk_line_buffer, to);
  sk_kill_text(sk_point, to);
  end_change();
  keep_on_char();
  return 0;
}

int sk_vi_rubout(int count, int key) {
  fix_buffer();
  if (sk_point == 0)
    return sk_ding();
  begin_change(key);
  int from = sk_point;
  for (int n = 0; n < std::max(count, 1) && from > 0; n++)
    from = prev_char(sk_line_buffer, from);
  sk_kill_text(sk_point, from);
  sk_point = from;
  end_change();
  return 0;
}

int sk_vi_delete_to(int count, int key) {
  fix_buffer();
  begin_change(key);
  int from, to;
  if (key == 'D') {
    from = sk_point;
    to = sk_end;
  } else if (!read_motion('d', count, &from, &to)) {
    // A motion that failed or was unknown must not become the change that '.' repeats.
    stop_recording();
    return 1;
  }
  sk_kill_text(from, to);
  sk_point = from;
  end_change();
  keep_on_char();
  return 0;
}

int sk_vi_change_to(int count, int key) {
  fix_buffer();
  begin_change(key);
  int from, to;
  if (key == 'C') {
    from = sk_point;
    to = sk_end;
  } else if (!read_motion('c', count, &from, &to)) {
    stop_recording();
    return 1;
  }
  // The kill gets an undo group of its own, which is closed before any replacement text is typed.
  sk_add_undo(UNDO_BEGIN, 0, 0, "");
  sk_kill_text(from, to);
  sk_point = from;
  sk_add_undo(UNDO_END, 0, 0, "");
  enter_insert();
  return 0;
}

// A yank changes no text, so it is not recorded and '.' still repeats the change before it. The
// cursor goes to the start of the range: yb moves back, yw stays.
int sk_vi_yank_to(int count, int key) {
  fix_buffer();
  int from, to;
  if (key == 'Y') {
    from = 0;
    to = sk_end;
  } else if (!read_motion('y', count, &from, &to)) {
    return 1;
  }
  last_command_killed = false;
  kill_ring_add(std::string_view(sk_line_buffer).substr(static_cast<std::size_t>(from),
                                                        static_cast<std::size_t>(to - from)),
                false);
  sk_point = from;
  keep_on_char();
  return 0;
}

int sk_vi_put(int count, int key) {
  fix_buffer();
  const std::string *text = kill_ring_top();
  if (text == nullptr)
    return sk_ding();
  begin_change(key);
  // p inserts after the character under the cursor and P before it; on an empty line both insert
  // at 0.
  if (key == 'p' && sk_point < sk_end)
    sk_point = next_char(sk_line_buffer, sk_point);
  std::string all;
  // The upper bound limits how much text one large count can build.
  for (int n = 0; n < std::clamp(count, 1, 1000); n++)
    all += *text;
  sk_insert_text(all);
  sk_point = std::max(sk_point - 1, 0);
  end_change();
  keep_on_char();
  return 0;
}

int sk_vi_change_char(int count, int key) {
  fix_buffer();
  begin_change(key);
  int c = read_recorded_key();
  // Escape cancels quietly, while a failed read or a cursor with no character under it rings the
  // bell. In each case the recording is dropped.
  if (c < 0 || c == 0x1b || sk_point >= sk_end) {
    stop_recording();
    return c == 0x1b ? 0 : sk_ding();
  }
  int to = sk_point;
  int n = 0;
  // n counts the characters really covered, so 5rx with two characters left writes two x and the
  // line does not grow.
  for (; n < std::max(count, 1) && to < sk_end; n++)
    to = next_char(sk_line_buffer, to);
  sk_add_undo(UNDO_BEGIN, 0, 0, "");
  int start = sk_point;
  sk_delete_text(start, to);
  sk_point = start;
  sk_insert_text(std::string(static_cast<std::size_t>(n), static_cast<char>(c)));
  sk_add_undo(UNDO_END, 0, 0, "");
  sk_point = std::max(sk_point - 1, 0);
  end_change();
  return 0;
}

// S takes the whole line whatever the count, s the next count characters. The recording stays open
// for the text that follows.
int sk_vi_subst(int count, int key) {
  fix_buffer();
  begin_change(key);
  if (key == 'S') {
    sk_point = 0;
    sk_kill_text(0, sk_end);
  } else {
    int to = sk_point;
    for (int n = 0; n < std::max(count, 1) && to < sk_end; n++)
      to = next_char(sk_line_buffer, to);
    sk_kill_text(sk_point, to);
  }
  enter_insert();
  return 0;
}

int sk_vi_change_case(int count, int key) {
  fix_buffer();
  begin_change(key);
  for (int n = 0; n < std::max(count, 1) && sk_point < sk_end; n++) {
    char c = at(sk_point);
    // The <cctype> functions are undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      char r = std::isupper(u) ? static_cast<char>(std::tolower(u)) : static_cast<char>(std::toupper(u));
      // Each letter is replaced in an undo group of its own, so the deletion and insertion belong
      // together; other characters are only stepped over.
      sk_add_undo(UNDO_BEGIN, 0, 0, "");
      int p = sk_point;
      sk_delete_text(p, p + 1);
      sk_point = p;
      sk_insert_text(std::string(1, r));
      sk_add_undo(UNDO_END, 0, 0, "");
    } else {
      sk_point = next_char(sk_line_buffer, sk_point);
    }
  }
  end_change();
  keep_on_char();
  return 0;
}

int sk_vi_undo(int count, int key) {
  sk_undo_command(count, key);
  keep_on_char();
  return 0;
}

int sk_vi_redo(int count, int) {
  if (last_change.empty())
    return sk_ding();
  std::string keys = last_change;
  // A count given to '.' replaces the recorded leading one: after 3x, 5. replays "5x". Digits
  // after the operator stay, so 4. after 2d3w replays "4d3w".
  if (sk_explicit_arg) {
    std::size_t i = 0;
    while (i < keys.size() && std::isdigit(static_cast<unsigned char>(keys[i])))
      i++;
    keys = std::to_string(count) + keys.substr(i);
  }
  replaying = true;
  sk_push_macro_input(keys);
  while (keys_pending() > 0) {
    int k = sk_read_key();
    sk_executing_keyseq.clear();
    // The keymap is looked up again for each key, because a replayed key such as i or c switches
    // to insertion mode for the keys after it.
    dispatch_key(k, current_keymap());
  }
  replaying = false;
  // An insertion replayed ends in command mode again.
  if (current_keymap() == &vi_insertion_keymap)
    sk_vi_movement_mode(1, 0x1b);
  return 0;
}

int sk_vi_char_search(int count, int key) {
  int kind = key;
  int c;
  if (key == ';' || key == ',') {
    if (last_search_char < 0)
      return sk_ding();
    c = last_search_char;
    kind = last_search_kind;
    // The reversed direction is used for this search only; last_search_kind keeps the original, so
    // a later ; goes the first way again.
    if (key == ',')
      kind = kind == 'f' ? 'F' : kind == 'F' ? 'f' : kind == 't' ? 'T' : 't';
  } else {
    c = sk_read_key();
    if (c < 0)
      return 1;
    // Stored before the search runs, so ; can repeat even one that found nothing.
    last_search_char = c;
    last_search_kind = key;
  }
  return do_char_search(count, kind, c);
}

int sk_vi_search(int, int key) {
  // Read the search text on the line, with the key as its prompt.
  std::string text;
  for (;;) {
    set_display_prompt(std::string(1, static_cast<char>(key)) + text);
    std::string saved = sk_line_buffer;
    int saved_point = sk_point;
    // The line is emptied just for this redisplay, so that only the prompt with the search text
    // shows. It is put back before the next key is read, and so each way out of the loop finds it
    // intact.
    sk_line_buffer.clear();
    sk_end = sk_point = 0;
    note_change(0);
    sk_redisplay();
    sk_line_buffer = saved;
    sk_end = static_cast<int>(saved.size());
    sk_point = saved_point;
    note_change(0);
    int c = sk_read_key();
    if (c < 0 || c == 0x1b || c == 0x07) {
      set_display_prompt(sk_prompt);
      return 0;
    }
    if (c == '\r' || c == '\n')
      break;
    if (c == 0x7f || c == 0x08) {
      // Erasing past the start of the search text cancels the search, as Escape does.
      if (text.empty()) {
        set_display_prompt(sk_prompt);
        return 0;
      }
      text.pop_back();
      continue;
    }
    text += static_cast<char>(c);
  }
  set_display_prompt(sk_prompt);
  // Enter on an empty text keeps the previous search text, while the direction below still changes
  // to that of the new key.
  if (!text.empty())
    vi_search_text = text;
  vi_search_dir = key == '/' ? -1 : 1;
  return sk_vi_search_again(1, 'n');
}

int sk_vi_search_again(int, int key) {
  if (vi_search_text.empty())
    return sk_ding();
  // N turns the direction round for this call only, so a following n goes the original way.
  int dir = key == 'N' ? -vi_search_dir : vi_search_dir;
  // Starts one entry beyond the one on display, which would otherwise match again: with direction
  // -1 at entry 10, the search begins at 9.
  int pos = history_search_pos(vi_search_text, dir, history_editing_offset + dir);
  if (pos < 0)
    return sk_ding();
  show_history_entry(pos);
  sk_point = 0;
  return 0;
}

// Ends input only on an empty line; with text present it just rings the bell, and the line is
// kept.
int sk_vi_eof_maybe(int count, int key) {
  fix_buffer();
  if (sk_end == 0) {
    line_eof = true;
    sk_done = 1;
    return 0;
  }
  (void)count;
  (void)key;
  return sk_ding();
}

int sk_vi_complete(int count, int key) {
  fix_buffer();
  if (sk_point < sk_end && !blank(at(sk_point))) {
    sk_point = eword(sk_point, true);
    if (sk_point < sk_end)
      sk_point = next_char(sk_line_buffer, sk_point);
  }
  // Insertion mode follows whatever the completion gave, and its result is still passed back.
  int r = sk_complete(count, key);
  enter_insert();
  return r;
}
