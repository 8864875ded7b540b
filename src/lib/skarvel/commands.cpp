// The zelto-mode commands: moving, deleting and killing, yanking, transposing, case changes,
// quoted insert, comments, tilde expansion, character search, and the mode switches.
#include <algorithm>
#include <cctype>
#include <cwctype>
#include <cwchar>

#include "lib/skarvel/sk_internal.h"
#include "lib/skarvel/tilde.h"

using namespace skarvel_internal;

namespace {

// Implements editing commands that take a count and a key and act on the shared line buffer,
// point, mark and kill ring. Positions are byte offsets, and next_char and prev_char step over
// whole characters. Many commands come in opposite pairs that pass a negative count to each other
// with its sign reversed. The case, transpose and tilde commands replace text by a delete and an
// insert, held together by UNDO_BEGIN and UNDO_END. The repeating yank commands consult
// sk_last_func to learn whether they continue a run.
int clamp_count(int count) { return std::clamp(count, -1000000, 1000000); }

// Each step skips non-word characters and then the word, so it stops just after a word: in "foo
// bar", from 0 it reaches 3, and from 3 it reaches 7. A count of zero or less returns pos
// unchanged.
int forward_word_pos(int pos, int count) {
  for (int n = 0; n < count && pos < sk_end; n++) {
    while (pos < sk_end && !is_word_char(sk_line_buffer, pos))
      pos = next_char(sk_line_buffer, pos);
    while (pos < sk_end && is_word_char(sk_line_buffer, pos))
      pos = next_char(sk_line_buffer, pos);
  }
  return pos;
}

// The mirror image tests the character before pos and stops on a word's first character: in "foo
// bar", 7 goes to 4 and then to 0.
int backward_word_pos(int pos, int count) {
  for (int n = 0; n < count && pos > 0; n++) {
    while (pos > 0 && !is_word_char(sk_line_buffer, prev_char(sk_line_buffer, pos)))
      pos = prev_char(sk_line_buffer, pos);
    while (pos > 0 && is_word_char(sk_line_buffer, prev_char(sk_line_buffer, pos)))
      pos = prev_char(sk_line_buffer, pos);
  }
  return pos;
}

// Applies f to each character of [from, to): upper, lower, or capitalise (first of each word).
void change_case(int from, int to, int how) {
  std::string out;
  // Looking at the character before the range lets capitalising from the middle of a word lower
  // the rest instead of raising a letter there.
  bool in_word = from > 0 && is_word_char(sk_line_buffer, prev_char(sk_line_buffer, from));
  for (int i = from; i < to;) {
    int j = next_char(sk_line_buffer, i);
    std::string ch = sk_line_buffer.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(j - i));
    bool word = is_word_char(sk_line_buffer, i);
    bool up = how == 1 || (how == 3 && word && !in_word);
    bool down = how == 2 || (how == 3 && word && in_word);
    in_word = word;
    wchar_t wc;
    std::mbstate_t st{};
    std::size_t n = std::mbrtowc(&wc, ch.data(), ch.size(), &st);
    // The mbrtowc failure values are huge as unsigned numbers, so they fail the size test and
    // undecodable bytes are copied unchanged.
    if (n != 0 && n <= ch.size() && (up || down)) {
      wchar_t w2 = static_cast<wchar_t>(up ? std::towupper(static_cast<wint_t>(wc)) : std::towlower(static_cast<wint_t>(wc)));
      char buf[16];
      std::mbstate_t st2{};
      std::size_t m = std::wcrtomb(buf, w2, &st2);
      // If the locale cannot encode the converted letter, the original stays. The substr part
      // keeps any bytes that next_char grouped with the letter beyond the first decoded character.
      if (m != static_cast<std::size_t>(-1))
        ch = std::string(buf, m) + ch.substr(n);
    }
    out += ch;
    i = j;
  }
  int point = sk_point;
  sk_add_undo(UNDO_BEGIN, 0, 0, "");
  // Text is inserted at point, so point has to be at the start of the range for the replacement
  // and is restored afterwards.
  sk_point = from;
  sk_delete_text(from, to);
  sk_insert_text(out);
  sk_add_undo(UNDO_END, 0, 0, "");
  sk_point = point;
}

// A positive count converts the words ahead and moves past them; a negative one converts the words
// behind and leaves point where it was.
int case_word(int count, int how) {
  fix_buffer();
  count = clamp_count(count);
  int start = sk_point;
  int end = count >= 0 ? forward_word_pos(start, count) : backward_word_pos(start, -count);
  change_case(std::min(start, end), std::max(start, end), how);
  sk_point = count >= 0 ? end : start;
  return 0;
}

// The last yank-last-arg run, so that a repeated one steps back through history.
int yank_arg_offset = 0;
// -1 until a first word has been inserted. Together with the length it tells where that word
// ended, so a repeat can check that point is still there.
int yank_arg_inserted_at = -1;
int yank_arg_inserted_len = 0;

// A failed key read returns 1. The count is raised to at least 1, so a negative one means a single
// search, its direction having been chosen by the caller.
int char_search(int count, int dir) {
  int k = sk_read_key();
  if (k < 0)
    return 1;
  char c = static_cast<char>(k);
  int pos = sk_point;
  for (int n = 0; n < std::max(count, 1); n++) {
    // Each search starts one character beyond the current position, so a repeat does not find the
    // same match again.
    int i = dir > 0 ? next_char(sk_line_buffer, pos) : prev_char(sk_line_buffer, pos);
    bool found = false;
    while (dir > 0 ? i < sk_end : i >= 0) {
      if (sk_line_buffer[static_cast<std::size_t>(i)] == c) {
        found = true;
        break;
      }
      // Going backward, offset 0 is compared like any other position before the scan gives up.
      if (dir > 0)
        i = next_char(sk_line_buffer, i);
      else if (i == 0)
        break;
      else
        i = prev_char(sk_line_buffer, i);
    }
    // Point is stored only after every repetition has succeeded, so asking for a third match where
    // there are two rings the bell and moves nothing.
    if (!found)
      return sk_ding();
    pos = i;
  }
  sk_point = pos;
  return 0;
}

} // namespace

int sk_forward_char(int count, int key) {
  fix_buffer();
  // Clamping before the sign test keeps the negation below within the range of int.
  count = clamp_count(count);
  if (count < 0)
    return sk_backward_char(-count, key);
  for (int n = 0; n < count; n++) {
    // Reaching the end rings the bell but keeps the movement made so far.
    if (sk_point >= sk_end) {
      sk_ding();
      break;
    }
    sk_point = next_char(sk_line_buffer, sk_point);
  }
  // In vi command mode the cursor stays on the last character.
  if (sk_editing_mode == 0 && current_keymap() == &vi_movement_keymap && sk_point >= sk_end &&
      sk_end > 0)
    sk_point = prev_char(sk_line_buffer, sk_end);
  return 0;
}

int sk_backward_char(int count, int key) {
  fix_buffer();
  count = clamp_count(count);
  if (count < 0)
    return sk_forward_char(-count, key);
  // As in sk_forward_char, an overlong count moves as far as it can and rings once.
  for (int n = 0; n < count; n++) {
    if (sk_point <= 0) {
      sk_ding();
      break;
    }
    sk_point = prev_char(sk_line_buffer, sk_point);
  }
  return 0;
}

int sk_forward_word(int count, int key) {
  fix_buffer();
  if (count < 0)
    return sk_backward_word(-count, key);
  // Unlike the character movements, running out of words makes no sound; point just stops at the
  // end of the line.
  sk_point = forward_word_pos(sk_point, clamp_count(count));
  return 0;
}

int sk_backward_word(int count, int key) {
  fix_buffer();
  if (count < 0)
    return sk_forward_word(-count, key);
  sk_point = backward_word_pos(sk_point, clamp_count(count));
  return 0;
}

int sk_beg_of_line(int, int) {
  sk_point = 0;
  return 0;
}

int sk_end_of_line(int, int) {
  fix_buffer();
  sk_point = sk_end;
  return 0;
}

// The key is taken straight from sk_read_key, so it is inserted whatever command it is bound to. A
// count below 1 still inserts one copy.
int sk_quoted_insert(int count, int) {
  int k = sk_read_key();
  if (k < 0)
    return 1;
  std::string text(static_cast<std::size_t>(std::clamp(count, 1, 10000)), static_cast<char>(k));
  sk_insert_text(text);
  return 0;
}

int sk_tab_insert(int count, int) {
  sk_insert_text(std::string(static_cast<std::size_t>(std::clamp(count, 1, 10000)), '\t'));
  return 0;
}

int sk_delete(int count, int key) {
  fix_buffer();
  if (count < 0)
    return sk_rubout(-count, key);
  // End of input on an empty line.
  if (sk_end == 0 && key == 4 && sk_last_func != sk_delete) {
    // The test of the last command keeps a run of deletions that has just emptied the line from
    // also ending the input.
    line_eof = true;
    sk_done = 1;
    return 0;
  }
  if (sk_point >= sk_end)
    return sk_ding();
  int to = sk_point;
  for (int n = 0; n < std::max(count, 1) && to < sk_end; n++)
    to = next_char(sk_line_buffer, to);
  // With an explicit count the text is killed, so it can be yanked back; a plain delete does not
  // use the kill ring.
  if (sk_explicit_arg)
    sk_kill_text(sk_point, to);
  else
    sk_delete_text(sk_point, to);
  return 0;
}

int sk_rubout(int count, int key) {
  fix_buffer();
  if (count < 0)
    return sk_delete(-count, key);
  if (sk_point == 0)
    return sk_ding();
  int from = sk_point;
  for (int n = 0; n < std::max(count, 1) && from > 0; n++)
    from = prev_char(sk_line_buffer, from);
  // The kill receives point first and the lower offset second, as the other backward kills do,
  // whereas sk_delete_text is given the lower offset first.
  if (sk_explicit_arg)
    sk_kill_text(sk_point, from);
  else
    sk_delete_text(from, sk_point);
  return 0;
}

int sk_delete_or_show_completions(int count, int key) {
  fix_buffer();
  // Completions are listed only at the end of a line with text. An empty line goes to sk_delete,
  // which may treat the key as end of input.
  if (sk_end > 0 && sk_point == sk_end)
    return sk_possible_completions(count, key);
  return sk_delete(count, key);
}

// The size of a positive count does not matter; only a negative sign does, sending the kill to the
// text before point.
int sk_kill_line(int count, int key) {
  fix_buffer();
  if (count < 0)
    return sk_backward_kill_line(-count, key);
  sk_kill_text(sk_point, sk_end);
  return 0;
}

int sk_backward_kill_line(int count, int key) {
  fix_buffer();
  if (count < 0)
    return sk_kill_line(-count, key);
  sk_kill_text(sk_point, 0);
  sk_point = 0;
  return 0;
}

// Unlike sk_backward_kill_line, this ignores the count and rings when there is nothing before
// point.
int sk_unix_line_discard(int, int) {
  fix_buffer();
  if (sk_point == 0)
    return sk_ding();
  sk_kill_text(sk_point, 0);
  sk_point = 0;
  return 0;
}

int sk_kill_full_line(int, int) {
  fix_buffer();
  sk_point = 0;
  sk_kill_text(0, sk_end);
  return 0;
}

int sk_kill_word(int count, int key) {
  fix_buffer();
  if (count < 0)
    return sk_backward_kill_word(-count, key);
  // At the end of the line both offsets are equal, so the range is empty.
  sk_kill_text(sk_point, forward_word_pos(sk_point, clamp_count(count)));
  return 0;
}

int sk_backward_kill_word(int count, int key) {
  fix_buffer();
  if (count < 0)
    return sk_kill_word(-count, key);
  // The start is saved in a variable because it is needed twice: as the far end of the kill and as
  // the new point.
  int from = backward_word_pos(sk_point, clamp_count(count));
  sk_kill_text(sk_point, from);
  sk_point = from;
  return 0;
}

int sk_unix_word_rubout(int count, int) {
  fix_buffer();
  if (sk_point == 0)
    return sk_ding();
  int from = sk_point;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // Words here are runs of non-blank bytes, so "/usr/lib" goes in one step whatever is_word_char
  // says of the slash. Moving by bytes works in UTF-8 because a space or tab never occurs inside a
  // longer character.
  for (int n = 0; n < std::max(count, 1) && from > 0; n++) {
    while (from > 0 && blank(sk_line_buffer[static_cast<std::size_t>(from - 1)]))
      from--;
    while (from > 0 && !blank(sk_line_buffer[static_cast<std::size_t>(from - 1)]))
      from--;
  }
  sk_kill_text(sk_point, from);
  sk_point = from;
  return 0;
}

int sk_delete_horizontal_space(int, int) {
  fix_buffer();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // The range grows from point in both directions, so blanks on either side go. They are deleted
  // rather than killed, leaving the kill ring alone.
  int a = sk_point, b = sk_point;
  while (a > 0 && blank(sk_line_buffer[static_cast<std::size_t>(a - 1)]))
    a--;
  while (b < sk_end && blank(sk_line_buffer[static_cast<std::size_t>(b)]))
    b++;
  sk_delete_text(a, b);
  sk_point = a;
  return 0;
}

int sk_yank(int count, int) {
  const std::string *top = kill_ring_top();
  if (top == nullptr)
    return sk_ding();
  // The mark is set before the insertion moves point, so mark and point end up around the yanked
  // text.
  sk_mark = sk_point;
  for (int n = 0; n < std::clamp(count, 1, 1000); n++)
    sk_insert_text(*top);
  return 0;
}

int sk_yank_pop(int, int) {
  // Valid only directly after a yank or another yank-pop, since only then does the yanked text end
  // at point.
  if ((sk_last_func != sk_yank && sk_last_func != sk_yank_pop) || kill_ring_top() == nullptr)
    return sk_ding();
  const std::string *old = kill_ring_top();
  int len = static_cast<int>(old->size());
  int from = sk_point - len;
  // Confirms that the text before point really is the top of the kill ring before deleting it.
  // After a yank with count 3, only the last copy is replaced.
  if (from < 0 || sk_line_buffer.compare(static_cast<std::size_t>(from), static_cast<std::size_t>(len), *old) != 0)
    return sk_ding();
  sk_delete_text(from, sk_point);
  sk_point = from;
  // Rotation comes after the old entry has been measured and compared, because it changes which
  // entry is the top.
  const std::string *next = kill_ring_rotate();
  sk_mark = sk_point;
  sk_insert_text(*next);
  return 0;
}

namespace {

// Inserts word `which` (-1 the last) of the history entry `back` entries before the newest.
int insert_history_arg(int which, int back) {
  // Counts back from the newest entry: with 5 entries, back 0 gives index 4 and back 4 gives index
  // 0, while back 5 gives -1 and rings.
  int idx = history_length - 1 - back;
  if (idx < 0 || idx >= history_length)
    return sk_ding();
  std::optional<std::string> arg =
      history_arg_extract(which, which, history_list()[static_cast<std::size_t>(idx)]->line);
  if (!arg)
    return sk_ding();
  // Recorded before the insertion moves point; sk_yank_last_arg uses the pair to remove this word
  // on a repeat.
  yank_arg_inserted_at = sk_point;
  yank_arg_inserted_len = static_cast<int>(arg->size());
  sk_insert_text(*arg);
  return 0;
}

} // namespace

int sk_yank_nth_arg(int count, int) {
  fix_buffer();
  // Without an explicit count, word 1 of the newest entry is taken.
  return insert_history_arg(sk_explicit_arg ? count : 1, 0);
}

int sk_yank_last_arg(int count, int) {
  fix_buffer();
  // Being the last command is not enough: point must also still be at the end of the inserted
  // word, or the deletion below would remove other text.
  bool again = sk_last_func == sk_yank_last_arg && yank_arg_inserted_at >= 0 &&
               yank_arg_inserted_at + yank_arg_inserted_len == sk_point;
  if (again) {
    sk_delete_text(yank_arg_inserted_at, sk_point);
    sk_point = yank_arg_inserted_at;
    yank_arg_offset++;
  } else {
    yank_arg_offset = 0;
  }
  // An explicit count selects the word on the first call only; a repeat takes the last word of the
  // next older entry.
  int r = insert_history_arg(sk_explicit_arg && !again ? count : -1, yank_arg_offset);
  // The command stays the last one so that a repeat steps further back.
  sk_last_func = sk_yank_last_arg;
  return r;
}

int sk_transpose_chars(int, int) {
  fix_buffer();
  if (sk_end < 2)
    return sk_ding();
  if (sk_point == 0)
    return sk_ding();
  // At the end of the line the last two characters are swapped: with "ab" and point 2, point steps
  // back to 1, the range becomes 0 to 2, and "ba" is inserted.
  if (sk_point == sk_end)
    sk_point = prev_char(sk_line_buffer, sk_point);
  int a = prev_char(sk_line_buffer, sk_point);
  int b = next_char(sk_line_buffer, sk_point);
  std::string first = sk_line_buffer.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(sk_point - a));
  std::string second = sk_line_buffer.substr(static_cast<std::size_t>(sk_point), static_cast<std::size_t>(b - sk_point));
  sk_add_undo(UNDO_BEGIN, 0, 0, "");
  sk_delete_text(a, b);
  sk_point = a;
  sk_insert_text(second + first);
  sk_add_undo(UNDO_END, 0, 0, "");
  return 0;
}

int sk_transpose_words(int, int) {
  fix_buffer();
  // The second word is found first, and the other bounds are derived from it. In "foo bar" with
  // point 3, w2 spans 4 to 7 and w1 spans 0 to 3, giving "bar foo".
  int w2_end = forward_word_pos(sk_point, 1);
  int w2_start = backward_word_pos(w2_end, 1);
  int w1_start = backward_word_pos(w2_start, 1);
  int w1_end = forward_word_pos(w1_start, 1);
  // With a single word both starts coincide, as in "foo" where both are 0, so there is nothing to
  // swap.
  if (w1_start == w2_start || w1_end > w2_start)
    return sk_ding();
  // All three pieces are copied before the deletion makes their offsets meaningless; mid keeps the
  // separators in place.
  std::string w1 = sk_line_buffer.substr(static_cast<std::size_t>(w1_start), static_cast<std::size_t>(w1_end - w1_start));
  std::string mid = sk_line_buffer.substr(static_cast<std::size_t>(w1_end), static_cast<std::size_t>(w2_start - w1_end));
  std::string w2 = sk_line_buffer.substr(static_cast<std::size_t>(w2_start), static_cast<std::size_t>(w2_end - w2_start));
  sk_add_undo(UNDO_BEGIN, 0, 0, "");
  sk_delete_text(w1_start, w2_end);
  sk_point = w1_start;
  sk_insert_text(w2 + mid + w1);
  sk_add_undo(UNDO_END, 0, 0, "");
  return 0;
}

int sk_upcase_word(int count, int) { return case_word(count, 1); }
int sk_downcase_word(int count, int) { return case_word(count, 2); }
int sk_capitalize_word(int count, int) { return case_word(count, 3); }

int sk_set_mark(int count, int) {
  fix_buffer();
  // An explicit count is a byte offset, limited to the line.
  sk_mark = sk_explicit_arg ? std::clamp(count, 0, sk_end) : sk_point;
  return 0;
}

int sk_exchange_point_and_mark(int, int) {
  fix_buffer();
  std::swap(sk_point, sk_mark);
  return 0;
}

int sk_insert_comment(int, int key) {
  fix_buffer();
  const std::string &c = comment_begin();
  // With an explicit count the command acts as a toggle, removing the comment text if the line
  // already starts with it. In either case the line is then passed to sk_newline.
  if (sk_explicit_arg && sk_line_buffer.compare(0, c.size(), c) == 0) {
    sk_delete_text(0, static_cast<int>(c.size()));
  } else {
    sk_point = 0;
    sk_insert_text(c);
  }
  return sk_newline(1, key);
}

int sk_tilde_expand(int, int) {
  fix_buffer();
  int start = sk_point;
  while (start > 0 && sk_line_buffer[static_cast<std::size_t>(start - 1)] != ' ' &&
         sk_line_buffer[static_cast<std::size_t>(start - 1)] != '\t')
    start--;
  // Point may be anywhere in the word, but only a word beginning with a tilde is expanded: in "ls
  // ~/src" the scan back stops at 3. Otherwise nothing happens and no bell sounds.
  if (start >= sk_end || sk_line_buffer[static_cast<std::size_t>(start)] != '~')
    return 0;
  int end = start;
  while (end < sk_end && sk_line_buffer[static_cast<std::size_t>(end)] != ' ' &&
         sk_line_buffer[static_cast<std::size_t>(end)] != '\t')
    end++;
  std::string word = sk_line_buffer.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  std::string expanded = tilde_expand_word(word);
  // Returning here avoids an undo group for a replacement that changes nothing.
  if (expanded == word)
    return 0;
  sk_add_undo(UNDO_BEGIN, 0, 0, "");
  sk_delete_text(start, end);
  sk_point = start;
  sk_insert_text(expanded);
  sk_add_undo(UNDO_END, 0, 0, "");
  return 0;
}

int sk_char_search(int count, int) {
  fix_buffer();
  // The sign only picks the direction; char_search treats a negative count as one repetition.
  return char_search(count, count < 0 ? -1 : 1);
}

int sk_backward_char_search(int count, int) {
  fix_buffer();
  return char_search(count, count < 0 ? 1 : -1);
}

// Mode and keymap are switched together so that they agree. sk_variable_bind also calls this for
// "set editing-mode".
int sk_zelto_editing_mode(int, int) {
  sk_editing_mode = 1;
  set_current_keymap(&zelto_standard_keymap);
  return 0;
}

int sk_vi_editing_mode(int, int) {
  sk_editing_mode = 0;
  // Vi mode starts in the insertion keymap, so typing works at once.
  set_current_keymap(&vi_insertion_keymap);
  return 0;
}

// A null name makes the reader choose the default file, and its errno value becomes the command's
// result.
int sk_re_read_init_file(int, int) { return sk_read_init_file(nullptr); }
