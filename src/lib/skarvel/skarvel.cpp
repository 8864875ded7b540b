// Reading one edited line: the read loop, numeric arguments, walking the history list from
// the editor, and plain reading when the input is not a terminal.
#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "lib/skarvel/sk_internal.h"

using namespace skarvel_internal;

// Reads one line by turning keys into commands until a command or the length limit sets sk_done,
// or input ends. Input that is no terminal goes to read_plain_line; otherwise an editing_session
// holds the terminal setup while start_line resets the per-line state and the loop dispatches
// keys. Commands talk to the loop through globals: sk_done ends the line, and arg_in_progress
// keeps the numeric argument alive for the next key. The history commands go through
// show_history_entry, which stores the current edit before loading another entry.
int sk_skarvel_state = 0;
std::string sk_skarvel_name = "skarvel";
std::string sk_prompt;
int sk_done = 0;
int sk_num_chars_to_read = 0;
int sk_editing_mode = 1;
int sk_numeric_arg = 1;
int sk_explicit_arg = 0;
sk_command_func_t sk_last_func = nullptr;
int sk_dispatching = 0;
std::string sk_executing_keyseq;
int sk_pending_input = 0;
sk_hook_func_t sk_startup_hook = nullptr;

skarvel_internal::saved_line skarvel_internal::history_saved_line;
int skarvel_internal::history_editing_offset = 0;
bool skarvel_internal::line_eof = false;

namespace {

// The numeric argument being typed: its sign, its digits so far, and whether the command
// that ran was part of it.
int arg_sign = 1;
int arg_value = 0;
bool arg_has_digits = false;
bool arg_in_progress = false;

// The terminal in editing mode and the library's signal handlers, for the life of one read;
// undone on every way out, a jump through the read included.
class editing_session {
public:
  editing_session() {
    sk_skarvel_state |= SKS_READING_LINE;
    install_signal_handlers();
    if (sk_prep_term_function)
      sk_prep_term_function(1);
  }
  // Pending output is written before the terminal leaves editing mode. The search bit is cleared
  // here too, because an exception leaving a search skips that search's own reset.
  ~editing_session() {
    flush_output();
    if (sk_deprep_term_function)
      sk_deprep_term_function();
    remove_signal_handlers();
    sk_skarvel_state &= ~(SKS_READING_LINE | SKS_ISEARCH | SKS_COMPLETING);
  }
  editing_session(const editing_session &) = delete;
  editing_session &operator=(const editing_session &) = delete;
};

std::optional<std::string> read_plain_line() {
  std::FILE *in = sk_instream ? sk_instream : stdin;
  std::FILE *out = sk_outstream ? sk_outstream : stdout;
  std::string shown;
  for (char c : sk_prompt)
    if (c != '\x01' && c != '\x02')
      shown += c;
  if (!shown.empty()) {
    std::fputs(shown.c_str(), out);
    std::fflush(out);
  }
  std::string line;
  bool any = false;
  for (;;) {
    if (sk_num_chars_to_read > 0 && static_cast<int>(line.size()) >= sk_num_chars_to_read)
      break;
    int c = std::getc(in);
    if (c == EOF) {
      if (std::ferror(in) && errno == EINTR) {
        std::clearerr(in);
        continue;
      }
      break;
    }
    any = true;
    if (c == '\n')
      return line;
    line += static_cast<char>(c);
  }
  // End of input after "abc" still yields "abc"; null means not one byte was read, while an empty
  // line has already returned an empty string above.
  if (!any)
    return std::nullopt;
  return line;
}

void start_line() {
  sk_line_buffer.clear();
  sk_point = sk_end = sk_mark = 0;
  sk_done = 0;
  sk_free_undo_list();
  history_saved_line = saved_line();
  using_history();
  history_editing_offset = history_length;
  line_eof = false;
  eof_seen = false;
  reset_argument();
  sk_last_func = nullptr;
  sk_executing_keyseq.clear();
  last_command_killed = this_command_killed = false;
  set_display_prompt(sk_prompt);
  display_reset();
  vi_line_start();
  completion_line_start();
}

// An accepted line that was recalled from history leaves that entry as it was.
void finish_history_edit() {
  if (history_editing_offset >= 0 && history_editing_offset < history_length) {
    const auto &list = history_list();
    list[static_cast<std::size_t>(history_editing_offset)]->data.reset();
  }
  using_history();
}

} // namespace

void skarvel_internal::reset_argument() {
  sk_numeric_arg = 1;
  sk_explicit_arg = 0;
  arg_sign = 1;
  arg_value = 0;
  arg_has_digits = false;
  arg_in_progress = false;
}

int sk_initialize() {
  if (sk_skarvel_state & SKS_INITIALIZED)
    return 0;
  // Set before the init file is read, so a nested call returns at once.
  sk_skarvel_state |= SKS_INITIALIZED;
  if (sk_instream == nullptr)
    sk_instream = stdin;
  if (sk_outstream == nullptr)
    sk_outstream = stdout;
  init_variables_defaults();
  sk_read_init_file(nullptr);
  return 0;
}

std::optional<std::string> skarvel(std::string_view prompt) {
  sk_initialize();
  sk_prompt = prompt;
  if (!input_is_terminal()) {
    if (sk_startup_hook)
      sk_startup_hook();
    return read_plain_line();
  }
  editing_session session;
  start_line();
  // Runs after start_line, which would wipe text the hook inserts.
  if (sk_startup_hook)
    sk_startup_hook();
  sk_redisplay();
  while (!sk_done) {
    int key = sk_read_key();
    if (key == KEY_EOF) {
      // End of input on a line with text accepts that text; on an empty line it makes the call
      // return null.
      line_eof = sk_end == 0;
      sk_done = 1;
      break;
    }
    sk_executing_keyseq.clear();
    // Must precede the dispatch: the command about to run sees whether the previous one killed,
    // and starts with its own flag clear.
    last_command_killed = this_command_killed;
    this_command_killed = false;
    // Taken and cleared before the command runs: one that extends the argument sets it again, and
    // otherwise the argument is reset once the command has used it.
    bool continuing_arg = arg_in_progress;
    arg_in_progress = false;
    sk_pending_input = key;
    if (continuing_arg && sk_editing_mode == 1 && ((key >= '0' && key <= '9') || key == '-'))
      run_command(sk_digit_argument, key);
    else
      dispatch_key(key, current_keymap());
    if (!arg_in_progress)
      reset_argument();
    if (sk_num_chars_to_read > 0 && sk_end >= sk_num_chars_to_read)
      sk_done = 1;
    if (!sk_done)
      sk_redisplay();
  }
  fix_buffer();
  if (!line_eof) {
    sk_redisplay();
    move_to_display_end();
    output("\r\n");
  }
  flush_output();
  display_reset();
  finish_history_edit();
  if (line_eof)
    return std::nullopt;
  return sk_line_buffer;
}

void sk_free_line_state() {
  sk_free_undo_list();
  reset_argument();
  history_saved_line = saved_line();
}

int sk_execute_next(int key) {
  unread_key(key);
  return 0;
}

int sk_newline(int, int) {
  sk_done = 1;
  return 0;
}

int sk_abort(int, int) {
  sk_ding();
  reset_argument();
  return 0;
}

// Typing -, 1, 2 gives -1, then -1, then -12: a lone minus counts as minus one, and a second minus
// before any digit cancels the first. The cap of 1000000 is applied at each digit, so the next
// multiplication by ten fits an int.
int sk_digit_argument(int, int key) {
  if (key == '-' && !arg_has_digits) {
    arg_sign = -arg_sign;
  } else if (key >= '0' && key <= '9') {
    arg_value = std::min(arg_value * 10 + (key - '0'), 1000000);
    arg_has_digits = true;
  }
  sk_explicit_arg = 1;
  sk_numeric_arg = arg_sign * (arg_has_digits ? arg_value : 1);
  arg_in_progress = true;
  return 0;
}

int sk_vi_arg_digit(int count, int key) {
  if (key == '0' && !arg_has_digits)
    return sk_beg_of_line(count, key);
  return sk_digit_argument(count, key);
}

// Repeating it multiplies by four each time: 4, 16, 64, up to the cap. A count already typed is
// the base, so 3 becomes 12.
int sk_universal_argument(int, int) {
  int base = sk_explicit_arg ? sk_numeric_arg : 1;
  sk_numeric_arg = std::min(base * 4, 1000000);
  arg_value = sk_numeric_arg;
  arg_has_digits = false;
  sk_explicit_arg = 1;
  arg_in_progress = true;
  return 0;
}

// History from the editor.

void skarvel_internal::save_history_edit() {
  fix_buffer();
  if (history_editing_offset >= history_length || history_editing_offset < 0) {
    history_saved_line.text = sk_line_buffer;
    history_saved_line.point = sk_point;
    history_saved_line.valid = true;
    return;
  }
  hist_entry *e = history_list()[static_cast<std::size_t>(history_editing_offset)].get();
  // An entry edited back to its history text keeps no separate copy.
  if (sk_line_buffer != e->line)
    e->data = sk_line_buffer;
  else
    e->data.reset();
}

// The order matters: the edit is saved under the old offset before the buffer is replaced and
// history_editing_offset moves on. The undo list is dropped with the old text, so undo doesn't
// reach back into the entry just left.
void skarvel_internal::show_history_entry(int offset) {
  save_history_edit();
  offset = std::clamp(offset, 0, history_length);
  std::string text;
  if (offset == history_length) {
    text = history_saved_line.valid ? history_saved_line.text : std::string();
  } else {
    const hist_entry *e = history_list()[static_cast<std::size_t>(offset)].get();
    text = e->data ? *e->data : e->line;
  }
  sk_replace_line(text, 1);
  history_editing_offset = offset;
  history_set_pos(offset);
  sk_point = sk_editing_mode == 0 ? 0 : sk_end;
}

int sk_get_previous_history(int count, int key) {
  if (count < 0)
    return sk_get_next_history(-count, key);
  if (count == 0)
    return 0;
  if (history_editing_offset > history_length)
    history_editing_offset = history_length;
  if (history_editing_offset <= 0) {
    sk_ding();
    return 0;
  }
  // A count larger than the entries left stops at the oldest: from 3, a count of 5 shows entry 0.
  show_history_entry(std::max(0, history_editing_offset - count));
  return 0;
}

int sk_get_next_history(int count, int key) {
  if (count < 0)
    return sk_get_previous_history(-count, key);
  if (count == 0)
    return 0;
  if (history_editing_offset >= history_length) {
    sk_ding();
    return 0;
  }
  show_history_entry(std::min(history_length, history_editing_offset + count));
  return 0;
}

int sk_beginning_of_history(int, int) {
  if (history_length > 0)
    show_history_entry(0);
  return 0;
}

int sk_end_of_history(int, int) {
  show_history_entry(history_length);
  return 0;
}

namespace {

// Finds an older (dir < 0) or newer entry starting with the text before point.
int prefix_search(int count, int dir) {
  fix_buffer();
  std::string prefix = sk_line_buffer.substr(0, static_cast<std::size_t>(sk_point));
  int point = sk_point;
  int pos = history_editing_offset;
  int found = -1;
  // Each round goes on from the last match. If count is 3 and just two entries match, found ends
  // at -1 and neither is shown.
  for (int n = 0; n < std::max(count, 1); n++) {
    int i = pos + dir;
    found = -1;
    for (; i >= 0 && i < history_length; i += dir) {
      const std::string &line = history_list()[static_cast<std::size_t>(i)]->line;
      // Entries equal to the buffer are passed over, so a step doesn't land on the text already
      // shown.
      if (line.compare(0, prefix.size(), prefix) == 0 && line != sk_line_buffer) {
        found = i;
        break;
      }
    }
    if (found < 0)
      break;
    pos = found;
  }
  if (found < 0) {
    // With no prefix, moving newer than the last entry returns to the new line instead of ringing.
    if (dir > 0 && pos != history_length && prefix.empty()) {
      show_history_entry(history_length);
      return 0;
    }
    sk_ding();
    return 0;
  }
  show_history_entry(found);
  // show_history_entry moved the point; putting it back keeps the same prefix for a repeated
  // search. The minimum covers an entry whose kept edit is shorter.
  sk_point = std::min(point, sk_end);
  return 0;
}

} // namespace

int sk_history_search_backward(int count, int) { return prefix_search(count, -1); }
int sk_history_search_forward(int count, int) { return prefix_search(count, 1); }
