// Redisplay: the prompt and the edit buffer laid out into screen rows of cells, compared with
// what the screen shows, and only the cells that differ written. The layout is kept between
// keys and rebuilt only from the first changed offset, so typing into a long line costs what
// changed on the screen.
#include <algorithm>
#include <climits>
#include <cwchar>

#include "lib/skarvel/sk_internal.h"

using namespace skarvel_internal;

namespace {

// One screen cell: the bytes that draw it, its width in columns, its place.
struct cell {
  std::string bytes;
  int width = 0;
  int offset = -1; // offset in the buffer; -1 for the prompt
  int row = 0;
  int col = 0;
};

// The frame on the screen: the cells and the rows they fill.
std::vector<cell> cells;
// Cells [0, prompt_cells) are the prompt's last line.
std::size_t prompt_cells = 0;
// Rows the display uses on the screen.
int shown_rows = 0;
// The cursor's place, relative to the display's first row. At the last column after writing
// there, the terminal is waiting to wrap (wrap_pending).
int cursor_row = 0;
int cursor_col = 0;
bool wrap_pending = false;
// Nothing of this read is on the screen yet.
bool fresh = true;
// Everything is to be drawn again (the prompt or the width changed).
bool invalid = true;
// The buffer offset from which the layout is out of date; INT_MAX when it is not.
int dirty_from = 0;
// The prompt shown, split at its last newline.
std::string shown_prompt;
std::string prompt_prefix;
std::string prompt_last;
bool prompt_set = false;
// The width the layout was made for.
int layout_width = 0;

// Lays out text from byte `from` (offset base) after the cell `prev`, appending to out.
void layout_text(std::string_view text, int base, std::size_t from, std::vector<cell> &out,
                 int width, bool prompt) {
  int row = 0, col = 0;
  if (!out.empty()) {
    row = out.back().row;
    col = out.back().col + out.back().width;
  }
  std::mbstate_t st{};
  std::string pending_invisible;
  std::size_t i = from;
  auto place = [&](cell &&c) {
    if (col + c.width > width) {
      row++;
      col = 0;
    }
    c.row = row;
    c.col = col;
    col += c.width;
    if (!pending_invisible.empty()) {
      c.bytes.insert(0, pending_invisible);
      pending_invisible.clear();
    }
    out.push_back(std::move(c));
  };
  while (i < text.size()) {
    unsigned char ch = static_cast<unsigned char>(text[i]);
    if (prompt && ch == 0x01) {
      std::size_t e = text.find('\x02', i + 1);
      if (e == std::string_view::npos)
        e = text.size();
      pending_invisible.append(text.substr(i + 1, e - i - 1));
      i = e < text.size() ? e + 1 : e;
      continue;
    }
    if (prompt && ch == 0x02) {
      i++;
      continue;
    }
    cell c;
    c.offset = prompt ? -1 : base + static_cast<int>(i);
    if (ch == '\t') {
      int w = 8 - (col % 8);
      if (col + w > width)
        w = width - col;
      if (w <= 0) {
        row++;
        col = 0;
        w = 8;
      }
      c.bytes.assign(static_cast<std::size_t>(w), ' ');
      c.width = w;
      place(std::move(c));
      i++;
      continue;
    }
    if (ch < 0x20 || ch == 0x7f) {
      c.bytes = "^";
      c.bytes += ch == 0x7f ? '?' : static_cast<char>(ch + 64);
      c.width = 2;
      place(std::move(c));
      i++;
      continue;
    }
    if (ch < 0x80 || MB_CUR_MAX == 1) {
      c.bytes.assign(1, static_cast<char>(ch));
      c.width = 1;
      place(std::move(c));
      i++;
      continue;
    }
    wchar_t wc;
    std::size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &st);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
      st = std::mbstate_t{};
      char oct[8];
      std::snprintf(oct, sizeof oct, "\\%03o", ch);
      c.bytes = oct;
      c.width = 4;
      place(std::move(c));
      i++;
      continue;
    }
    int w = wcwidth(wc);
    if (w == 0 && !out.empty() && (prompt || out.back().offset >= 0)) {
      out.back().bytes.append(text.substr(i, n));
      i += n;
      continue;
    }
    c.bytes.assign(text.substr(i, n));
    c.width = w < 0 ? 1 : w;
    place(std::move(c));
    i += n;
  }
  if (!pending_invisible.empty()) {
    cell c;
    c.bytes = pending_invisible;
    c.width = 0;
    c.row = row;
    c.col = col;
    c.offset = -1;
    out.push_back(std::move(c));
  }
}

void split_prompt() {
  std::size_t nl = shown_prompt.rfind('\n');
  if (nl == std::string::npos) {
    prompt_prefix.clear();
    prompt_last = shown_prompt;
  } else {
    prompt_prefix = shown_prompt.substr(0, nl + 1);
    prompt_last = shown_prompt.substr(nl + 1);
  }
}

void move_to(int row, int col) {
  int width = screen_width();
  if (wrap_pending) {
    wrap_pending = false;
    if (row == cursor_row + 1 && col == 0) {
      output("\r\n");
      cursor_row++;
      cursor_col = 0;
      if (cursor_row >= shown_rows)
        shown_rows = cursor_row + 1;
      return;
    }
    cursor_col = width - 1;
  }
  if (row > cursor_row) {
    int existing = std::min(row, shown_rows - 1) - cursor_row;
    if (existing > 0) {
      output("\x1b[" + std::to_string(existing) + "B");
      cursor_row += existing;
    }
    while (cursor_row < row) {
      output("\r\n");
      cursor_row++;
      cursor_col = 0;
    }
    if (cursor_row >= shown_rows)
      shown_rows = cursor_row + 1;
  } else if (row < cursor_row) {
    output("\x1b[" + std::to_string(cursor_row - row) + "A");
    cursor_row = row;
  }
  if (col == cursor_col)
    return;
  if (col == 0) {
    output("\r");
  } else if (col < cursor_col) {
    if (cursor_col - col == 1)
      output("\b");
    else
      output("\x1b[" + std::to_string(cursor_col - col) + "D");
  } else {
    output("\x1b[" + std::to_string(col - cursor_col) + "C");
  }
  cursor_col = col;
}

void write_cell(const cell &c) {
  move_to(c.row, c.col);
  output(c.bytes);
  cursor_col = c.col + c.width;
  if (cursor_col >= screen_width()) {
    cursor_col = screen_width();
    wrap_pending = true;
  }
}

void clear_eol() { output_cap("ce", "\x1b[K"); }

// The end of the display: the cell after the last one.
void end_position(const std::vector<cell> &v, int &row, int &col) {
  row = 0;
  col = 0;
  if (!v.empty()) {
    row = v.back().row;
    col = v.back().col + v.back().width;
  }
}

// The cursor's place for buffer offset point.
void point_position(int point, int &row, int &col) {
  auto it = std::lower_bound(cells.begin() + static_cast<std::ptrdiff_t>(prompt_cells), cells.end(),
                             point, [](const cell &c, int p) { return c.offset < p; });
  if (it == cells.end()) {
    end_position(cells, row, col);
  } else {
    row = it->row;
    col = it->col;
  }
  if (col >= screen_width()) {
    row++;
    col = 0;
  }
}

// Writes the rows of `fresh_cells` from row `first_row` on, given that `old_cells` was shown
// there; cells equal in place and text are skipped.
void update_rows(const std::vector<cell> &old_cells, std::size_t old_from,
                 const std::vector<cell> &new_cells, std::size_t new_from) {
  std::size_t o = old_from, n = new_from;
  int old_end_row, old_end_col, new_end_row, new_end_col;
  end_position(old_cells, old_end_row, old_end_col);
  end_position(new_cells, new_end_row, new_end_col);
  if (old_cells.empty())
    old_end_row = -1;
  int row = n < new_cells.size() ? new_cells[n].row : (o < old_cells.size() ? old_cells[o].row : new_end_row);
  if (o < old_cells.size())
    row = std::min(row, old_cells[o].row);
  for (; row <= std::max(old_end_row, new_end_row); row++) {
    // Skip the cells of this row that are the same on both sides.
    while (o < old_cells.size() && n < new_cells.size() && old_cells[o].row == row &&
           new_cells[n].row == row && old_cells[o].col == new_cells[n].col &&
           old_cells[o].width == new_cells[n].width && old_cells[o].bytes == new_cells[n].bytes) {
      o++;
      n++;
    }
    int old_row_end = 0;
    bool old_has_more = false;
    while (o < old_cells.size() && old_cells[o].row == row) {
      old_row_end = old_cells[o].col + old_cells[o].width;
      old_has_more = true;
      o++;
    }
    int new_row_end = -1;
    while (n < new_cells.size() && new_cells[n].row == row) {
      write_cell(new_cells[n]);
      new_row_end = new_cells[n].col + new_cells[n].width;
      n++;
    }
    if (old_has_more && old_row_end > (new_row_end < 0 ? 0 : new_row_end)) {
      if (new_row_end < 0) {
        // Nothing new written on this row: clear from the end of what stays.
        int keep = 0;
        for (std::size_t k = n; k-- > 0;)
          if (new_cells[k].row == row) {
            keep = new_cells[k].col + new_cells[k].width;
            break;
          } else if (new_cells[k].row < row)
            break;
        if (keep >= screen_width())
          continue;
        move_to(row, keep);
      } else if (new_row_end >= screen_width()) {
        continue;
      }
      clear_eol();
    }
  }
}

// Clears the display's rows from its first one down.
void clear_display() {
  move_to(0, 0);
  output("\r");
  output_cap("cd", "\x1b[J");
  cells.clear();
  shown_rows = 1;
  cursor_col = 0;
}

} // namespace

void skarvel_internal::note_change(int from) { dirty_from = std::min(dirty_from, std::max(from, 0)); }

void skarvel_internal::set_display_prompt(std::string_view prompt) {
  if (prompt_set && prompt == shown_prompt)
    return;
  shown_prompt = prompt;
  prompt_set = true;
  split_prompt();
  invalid = true;
}

const std::string &skarvel_internal::display_prompt() { return shown_prompt; }

void skarvel_internal::display_invalidate() { invalid = true; }

void skarvel_internal::display_reset() {
  cells.clear();
  prompt_cells = 0;
  shown_rows = 0;
  cursor_row = cursor_col = 0;
  wrap_pending = false;
  fresh = true;
  invalid = true;
}

void skarvel_internal::display_resized() { invalid = true; }

void skarvel_internal::move_to_display_end() {
  if (fresh)
    return;
  int row, col;
  end_position(cells, row, col);
  if (col >= screen_width()) {
    move_to(row, screen_width() - 1);
    return;
  }
  move_to(row, col);
}

int skarvel_internal::text_width(std::string_view text) {
  std::vector<cell> v;
  layout_text(text, 0, 0, v, INT_MAX / 2, true);
  int row, col;
  end_position(v, row, col);
  return col;
}

int sk_redisplay() {
  fix_buffer();
  int width = screen_width();
  if (!prompt_set)
    set_display_prompt(sk_prompt);
  if (width != layout_width) {
    invalid = true;
    if (!fresh) {
      // The terminal may have rewrapped the old rows: start over from the first row.
      clear_display();
    }
    layout_width = width;
  }
  if (fresh) {
    output(prompt_prefix.empty() ? std::string_view() : std::string_view(prompt_prefix));
    cells.clear();
    shown_rows = 1;
    cursor_row = cursor_col = 0;
    wrap_pending = false;
    fresh = false;
    invalid = true;
  }
  std::vector<cell> old_tail;
  std::size_t keep;
  if (invalid) {
    keep = 0;
    old_tail = std::move(cells);
    cells.clear();
    layout_text(prompt_last, 0, 0, cells, width, true);
    prompt_cells = cells.size();
    layout_text(sk_line_buffer, 0, 0, cells, width, false);
  } else if (dirty_from != INT_MAX) {
    auto it = std::lower_bound(cells.begin() + static_cast<std::ptrdiff_t>(prompt_cells),
                               cells.end(), dirty_from,
                               [](const cell &c, int p) { return c.offset < p; });
    // A combining character joins the cell before it: start one cell earlier.
    if (it != cells.begin() + static_cast<std::ptrdiff_t>(prompt_cells))
      --it;
    keep = static_cast<std::size_t>(it - cells.begin());
    old_tail.assign(std::make_move_iterator(it), std::make_move_iterator(cells.end()));
    cells.erase(it, cells.end());
    std::size_t from = 0;
    if (keep > prompt_cells) {
      // Restart after the last kept cell's bytes.
      const cell &last = cells[keep - 1];
      std::size_t len = 0;
      std::mbstate_t st{};
      unsigned char ch = static_cast<unsigned char>(sk_line_buffer[static_cast<std::size_t>(last.offset)]);
      if (ch < 0x80 || MB_CUR_MAX == 1)
        len = 1;
      else {
        wchar_t wc;
        len = std::mbrtowc(&wc, sk_line_buffer.data() + last.offset,
                           sk_line_buffer.size() - static_cast<std::size_t>(last.offset), &st);
        if (len == 0 || len > 8)
          len = 1;
      }
      from = static_cast<std::size_t>(last.offset) + len;
    }
    layout_text(sk_line_buffer, 0, from, cells, width, false);
  } else {
    keep = cells.size();
  }
  if (invalid || dirty_from != INT_MAX) {
    // update_rows compares the old and new tails cell by cell from their first rows.
    update_rows(old_tail, 0, cells, keep);
  }
  invalid = false;
  dirty_from = INT_MAX;
  int row, col;
  point_position(sk_point, row, col);
  move_to(row, col);
  flush_output();
  return 0;
}

int sk_forced_update_display() {
  if (!fresh)
    clear_display();
  invalid = true;
  return sk_redisplay();
}

int sk_on_new_line() {
  display_reset();
  return 0;
}

int sk_crlf() {
  output("\r\n");
  flush_output();
  return 0;
}

int sk_ding() {
  ring_bell();
  flush_output();
  return 0;
}

int sk_clear_screen(int, int) {
  output_cap("cl", "\x1b[H\x1b[2J");
  display_reset();
  sk_redisplay();
  return 0;
}

void skarvel_internal::show_below(const std::vector<std::string> &lines) {
  move_to_display_end();
  output("\r\n");
  for (const std::string &l : lines) {
    output(l);
    output("\r\n");
  }
  display_reset();
  sk_redisplay();
}

void sk_message(std::string_view text) { show_below({std::string(text)}); }
