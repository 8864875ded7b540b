// What the files of skarvel share among themselves; not part of its interface.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/skarvel/history.h"
#include "lib/skarvel/skarvel.h"

namespace skarvel_internal {

// Terminal (terminal.cpp).
// What sk_read_key returns at end of input.
inline constexpr int KEY_EOF = -1;
// What read_key_timeout returns when no key came in time.
inline constexpr int KEY_TIMEOUT = -2;
int read_key_timeout(int milliseconds);
// Puts a key back to be read next.
void unread_key(int key);
bool input_is_terminal();
// Keys waiting in the put-back queue and the macro text.
int keys_pending();
// The last key read came from macro text (or was put back), not from the terminal.
extern bool last_key_from_macro;
// When set, every key read is appended here (vi records its last change).
extern std::string *key_recorder;
void install_signal_handlers();
void remove_signal_handlers();
// Output goes through one buffer, written out by flush_output.
void output(std::string_view text);
void output_cap(const char *cap, const char *fallback);
void flush_output();
int screen_width();
int screen_height();
void ring_bell();
// End of input was met by sk_read_key.
extern bool eof_seen;

// Display (display.cpp).
// The buffer changed from offset `from` on (the display redraws from there).
void note_change(int from);
// Replaces the prompt shown (incremental search shows its own).
void set_display_prompt(std::string_view prompt);
const std::string &display_prompt();
// Moves the cursor below the last screen line of the display.
void move_to_display_end();
// The display is to be drawn from scratch at the next redisplay.
void display_invalidate();
// Forgets the screen: the next redisplay starts from the cursor's line.
void display_reset();
// The terminal's geometry changed.
void display_resized();
// Shows lines of text below the edited line, then redraws it.
void show_below(const std::vector<std::string> &lines);
// Screen columns of a text (UTF-8 aware).
int text_width(std::string_view text);

// Keymaps (keymaps.cpp).
Keymap current_keymap();
void set_current_keymap(Keymap map);
// Runs the binding of key in map, reading further keys of a prefix.
int dispatch_key(int key, Keymap map);
// Runs a function bound to key as the command being dispatched.
int run_command(sk_command_func_t f, int key);

// Undo and kill ring (killring.cpp).
// Consecutive self-inserts merge into one undo step; a command ends the run.
void end_insert_run();
// Adds text to the kill ring; `append` joins it to the newest kill (prepend when backward).
void kill_ring_add(std::string_view text, bool backward);
// The command running now is a kill: the next kill joins its text.
extern bool this_command_killed;
extern bool last_command_killed;
// The newest kill, or null.
const std::string *kill_ring_top();
// Moves the ring by one (for yank-pop); the new top, or null.
const std::string *kill_ring_rotate();
// Makes sure sk_line_buffer and sk_end agree and point and mark lie inside the line.
void fix_buffer();

// Line reading (skarvel.cpp).
// Before a line: the numeric argument state is cleared.
void reset_argument();
// The edited state of the line not in history, while walking the list.
struct saved_line {
  std::string text;
  int point = 0;
  bool valid = false;
};
extern saved_line history_saved_line;
// Shows history entry `offset` (history_length for the saved new line) in the buffer.
void show_history_entry(int offset);
// The entry the buffer came from (history_length for a new line).
extern int history_editing_offset;
// Keeps the edit of the current entry in its data word before leaving it.
void save_history_edit();
// Whether the read ended by end of input.
extern bool line_eof;
// vi: enter command mode at the start of a line, or insertion mode.
void vi_line_start();
// A completion was the last command (for listing on the second TAB).
void completion_line_start();

// History (history.cpp).
void history_append_entries(std::vector<std::unique_ptr<hist_entry>> &&more);

// Init file (bind.cpp).
void init_variables_defaults();
// The current value of a boolean library variable.
bool variable_on(std::string_view name);
int keyseq_timeout_ms();
int bell_style();
inline constexpr int BELL_NONE = 0;
inline constexpr int BELL_AUDIBLE = 1;
inline constexpr int BELL_VISIBLE = 2;
const std::string &comment_begin();

// Character classes of the edit buffer, UTF-8 aware.
bool is_word_char(std::string_view s, int i);
// The offset of the character after / before the one at i.
int next_char(std::string_view s, int i);
int prev_char(std::string_view s, int i);

} // namespace skarvel_internal
