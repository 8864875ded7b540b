// skarvel, the shell's line-editing library: reading an edited line on a terminal, keymaps and
// bindable commands, the edit buffer with undo, completion, and its start-up bindings. The
// history and tilde parts have their own headers (history.h, tilde.h).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------------------
// Function types.

// A bindable command: the numeric argument and the key that invoked it; 0 on success.
using sk_command_func_t = int (*)(int count, int key);
// A hook run at fixed points (start-up, signal events); its result is passed on.
using sk_hook_func_t = int (*)();
// A completion generator: restarts when state is 0, then gives one match per call, none at the
// end.
using sk_compentry_func_t = std::optional<std::string> (*)(std::string_view text, int state);
// The attempted-completion hook: the word and its offsets in sk_line_buffer; a match vector
// (element 0 the common prefix) or an empty vector for none.
using sk_completion_func_t = std::vector<std::string> (*)(std::string_view text, int start,
                                                          int end);
// Edits a match vector in place; an emptied vector means no match.
using sk_compignore_func_t = int (*)(std::vector<std::string> &matches);
// Quotes a match for insertion (match type SINGLE_MATCH or MULT_MATCH); *quote_char is the
// quote the user opened, which the hook may clear.
using sk_quote_func_t = std::string (*)(std::string_view text, int match_type, char *quote_char);
// Removes the quoting from a word; quote_char is the quote open at its start (0 for none).
using sk_dequote_func_t = std::string (*)(std::string_view text, int quote_char);
// Whether the character at index of line is quoted.
using sk_linebuf_func_t = int (*)(std::string_view line, int index);
// Directory and stat hooks: may rewrite the name; non-zero when they changed it.
using sk_icppfunc_t = int (*)(std::string &name);
// Turns a name read from a directory into the form compared with the word.
using sk_rewrite_func_t = std::string (*)(std::string_view name);
// Terminal preparation (the argument says whether to read eight-bit input) and its undoing.
using sk_vintfunc_t = void (*)(int meta);
using sk_voidfunc_t = void (*)();

// ---------------------------------------------------------------------------------------
// Keymaps.

// Kinds of keymap entry.
inline constexpr int ISFUNC = 0; // a command (none when its function is null)
inline constexpr int ISKMAP = 1; // a prefix leading to another keymap
inline constexpr int ISMACR = 2; // macro text, read as if typed
// One entry per byte, and ANYOTHERKEY for the command run when a prefix is not followed by a
// bound key (or by nothing within keyseq-timeout).
inline constexpr int ANYOTHERKEY = 256;
inline constexpr int KEYMAP_SIZE = 257;

struct sk_keymap;
// An entry is plain data, so that the standard maps cost nothing until the first binding or
// read fills them: macro text is kept by the library for the life of the process.
struct sk_keymap_entry {
  int type = ISFUNC;
  sk_command_func_t function = nullptr;
  sk_keymap *map = nullptr;
  std::string_view macro;
};
struct sk_keymap {
  sk_keymap_entry entries[KEYMAP_SIZE];
  sk_keymap_entry &operator[](int key) { return entries[key]; }
  const sk_keymap_entry &operator[](int key) const { return entries[key]; }
};
using Keymap = sk_keymap *;

// The zelto (emacs-style) maps: the standard map, the map after ESC, the map after C-x.
extern sk_keymap zelto_standard_keymap;
extern sk_keymap zelto_meta_keymap;
extern sk_keymap zelto_ctlx_keymap;
// The vi maps: insertion and command (movement) mode.
extern sk_keymap vi_insertion_keymap;
extern sk_keymap vi_movement_keymap;

Keymap sk_make_bare_keymap();
Keymap sk_get_keymap();
void sk_set_keymap(Keymap map);
// Names: zelto, zelto-standard, zelto-meta, zelto-ctlx, vi, vi-command, vi-move, vi-insert.
Keymap sk_get_keymap_by_name(std::string_view name);
const char *sk_get_keymap_name(Keymap map);

int sk_bind_key(int key, sk_command_func_t function);
int sk_bind_key_in_map(int key, sk_command_func_t function, Keymap map);
int sk_bind_key_if_unbound_in_map(int key, sk_command_func_t function, Keymap map);
int sk_unbind_key_in_map(int key, Keymap map);
// Key sequences in the binding notation ("\C-x\C-e", "\M-a", "\e[A"); a null function
// removes the binding. 0 on success, non-zero for a malformed sequence.
int sk_bind_keyseq(std::string_view keyseq, sk_command_func_t function);
int sk_bind_keyseq_in_map(std::string_view keyseq, sk_command_func_t function, Keymap map);
int sk_bind_keyseq_if_unbound_in_map(std::string_view keyseq, sk_command_func_t function,
                                     Keymap map);
int sk_generic_bind(int type, std::string_view keyseq, sk_command_func_t function, Keymap map);
int sk_generic_bind(int type, std::string_view keyseq, std::string_view macro, Keymap map);
// Removes every binding of the function from the map (not from its prefix maps' owners).
int sk_unbind_function_in_map(sk_command_func_t function, Keymap map);
// The entry a raw key sequence (bytes as typed) reaches in map (the current keymap when null),
// or null when it is unbound; *type, when given, receives the entry's kind.
const sk_keymap_entry *sk_function_of_keyseq(std::string_view keyseq, Keymap map, int *type);
// The key sequences, in the binding notation, that run function in the map (current if null).
std::vector<std::string> sk_invoking_keyseqs(sk_command_func_t function, Keymap map = nullptr);
// The binding notation to bytes and back; nullopt for a malformed sequence.
std::optional<std::string> sk_translate_keyseq(std::string_view seq);
std::string sk_untranslate_keyseq(std::string_view keys);

// Commands by name.
int sk_add_defun(std::string_view name, sk_command_func_t function, int key);
sk_command_func_t sk_named_function(std::string_view name);
// The name a function was registered under, or null.
const char *sk_function_name(sk_command_func_t function);
// Every command name, sorted.
std::vector<std::string> sk_funmap_names();
void sk_list_funmap_names();

// ---------------------------------------------------------------------------------------
// Start-up bindings and library variables.

// One line of the binding-file syntax ("\C-x\C-r": re-read-init-file, set editing-mode vi).
int sk_parse_and_bind(std::string_view line);
// Reads a binding file: the named one, else SKARVELRC, else ~/.skarvelrc. 0, or an errno.
int sk_read_init_file(const char *filename);
// Sets a library variable; 0, or non-zero for an unknown name or value.
int sk_variable_bind(std::string_view name, std::string_view value);
std::optional<std::string> sk_variable_value(std::string_view name);
// Dumpers, on sk_outstream; readable output can be read back with sk_parse_and_bind.
void sk_function_dumper(int readable);
void sk_macro_dumper(int readable);
void sk_variable_dumper(int readable);

// ---------------------------------------------------------------------------------------
// Reading a line.

// Shows the prompt (0x01 and 0x02 bracket characters that take no room on the screen) and
// returns the edited line without its newline, or nullopt at end of input.
std::optional<std::string> skarvel(std::string_view prompt);
// Reads the start-up bindings once; later calls do nothing. 0.
int sk_initialize();

// State bits of sk_skarvel_state.
inline constexpr int SKS_INITIALIZED = 0x2;
inline constexpr int SKS_READING_LINE = 0x8;
inline constexpr int SKS_ISEARCH = 0x80;
inline constexpr int SKS_COMPLETING = 0x4000;
inline constexpr int SKS_SIGNAL_HANDLER = 0x8000;
inline constexpr int SKS_DONE = 0x1000000;
// What the library is doing now (SKS_* bits).
extern int sk_skarvel_state;

// Where the library reads keys and writes its display; standard input and output until set.
extern std::FILE *sk_instream;
extern std::FILE *sk_outstream;
// The terminal type (TERM); none for the library's default.
extern std::optional<std::string> sk_terminal_name;
// The application's name, tested by $if in binding files.
extern std::string sk_skarvel_name;
// The prompt of the current read, as given.
extern std::string sk_prompt;

// The edit buffer. sk_end is the length in use: a caller that lowers it shortens the line.
extern std::string sk_line_buffer;
extern int sk_point;
extern int sk_end;
extern int sk_mark;
// Set by accept-line (and by anything that ends the read).
extern int sk_done;
// Read only this many characters, then accept (0: no limit).
extern int sk_num_chars_to_read;
// 1 in zelto mode, 0 in vi mode.
extern int sk_editing_mode;
// The numeric argument of the command running, and whether one was typed.
extern int sk_numeric_arg;
extern int sk_explicit_arg;
// The command run last and the one running now.
extern sk_command_func_t sk_last_func;
// A command is being dispatched from a key.
extern int sk_dispatching;
// The key sequence that invoked the running command, as typed.
extern std::string sk_executing_keyseq;
// The key being dispatched.
extern int sk_pending_input;

// Hooks: run before each read; run when a signal arrived during a read.
extern sk_hook_func_t sk_startup_hook;
extern sk_hook_func_t sk_signal_event_hook;
// The library catches SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGTSTP, SIGTTIN, SIGTTOU
// (and SIGWINCH) while it reads a line, restores the terminal and hands the signal on.
extern int sk_catch_signals;
extern int sk_catch_sigwinch;
// Prepare the terminal for editing and put it back; replaceable.
extern sk_vintfunc_t sk_prep_term_function;
extern sk_voidfunc_t sk_deprep_term_function;
void sk_prep_terminal(int meta);
void sk_deprep_terminal();

// The edit buffer's primitives, all recorded for undo.
int sk_insert_text(std::string_view text);
int sk_delete_text(int from, int to);
// Deletes the text and puts it on the kill ring (joined to the last kill after a kill).
int sk_kill_text(int from, int to);
// Undo record kinds.
inline constexpr int UNDO_DELETE = 0;
inline constexpr int UNDO_INSERT = 1;
inline constexpr int UNDO_BEGIN = 2;
inline constexpr int UNDO_END = 3;
void sk_add_undo(int what, int start, int end, std::string_view text);
// Undoes one step (one group); 0 when there was nothing to undo.
int sk_do_undo();
void sk_free_undo_list();
// Replaces the whole line (one undo step).
void sk_replace_line(std::string_view text, int clear_undo);

// Display.
int sk_redisplay();
int sk_forced_update_display();
// The cursor is at the start of an empty screen line: the next redisplay draws everything.
int sk_on_new_line();
// Moves to the start of a new screen line.
int sk_crlf();
int sk_ding();
// Clears the screen and redraws the prompt and line.
int sk_clear_screen(int count, int key);
// Prints text below the line (as a message) and redraws.
void sk_message(std::string_view text);

// Keys.
int sk_read_key();
// Text read as typed input before the terminal; the library takes the text.
int sk_push_macro_input(std::string text);
int sk_execute_next(int key);
// After a signal during a read: puts the terminal back and ends the line's display.
void sk_cleanup_after_signal();
void sk_free_line_state();
// Writable from a signal handler: wakes a read waiting for a key.
void sk_signal_wakeup();
// Called by a signal handler that is not the library's: records the signal so that the read
// loop acts on it. Async-signal-safe.
void sk_record_signal(int sig);

// Terminal.
void sk_reset_terminal(const char *terminal_name);
void sk_set_screen_size(int rows, int cols);
void sk_get_screen_size(int *rows, int *cols);
void sk_resize_terminal();
// A terminal capability by its two-letter name, or null when the terminal lacks it.
const char *sk_get_termcap(const char *cap);

// ---------------------------------------------------------------------------------------
// Commands (count, key). The zelto set.
int sk_forward_char(int count, int key);
int sk_backward_char(int count, int key);
int sk_forward_word(int count, int key);
int sk_backward_word(int count, int key);
int sk_beg_of_line(int count, int key);
int sk_end_of_line(int count, int key);
int sk_insert(int count, int key);
int sk_quoted_insert(int count, int key);
int sk_tab_insert(int count, int key);
int sk_newline(int count, int key);
int sk_delete(int count, int key);
int sk_rubout(int count, int key);
int sk_delete_or_show_completions(int count, int key);
int sk_kill_line(int count, int key);
int sk_backward_kill_line(int count, int key);
int sk_unix_line_discard(int count, int key);
int sk_kill_full_line(int count, int key);
int sk_kill_word(int count, int key);
int sk_backward_kill_word(int count, int key);
int sk_unix_word_rubout(int count, int key);
int sk_delete_horizontal_space(int count, int key);
int sk_yank(int count, int key);
int sk_yank_pop(int count, int key);
int sk_yank_nth_arg(int count, int key);
int sk_yank_last_arg(int count, int key);
int sk_transpose_chars(int count, int key);
int sk_transpose_words(int count, int key);
int sk_upcase_word(int count, int key);
int sk_downcase_word(int count, int key);
int sk_capitalize_word(int count, int key);
int sk_undo_command(int count, int key);
int sk_revert_line(int count, int key);
int sk_abort(int count, int key);
int sk_set_mark(int count, int key);
int sk_exchange_point_and_mark(int count, int key);
int sk_get_previous_history(int count, int key);
int sk_get_next_history(int count, int key);
int sk_beginning_of_history(int count, int key);
int sk_end_of_history(int count, int key);
int sk_reverse_search_history(int count, int key);
int sk_forward_search_history(int count, int key);
int sk_history_search_backward(int count, int key);
int sk_history_search_forward(int count, int key);
int sk_digit_argument(int count, int key);
int sk_universal_argument(int count, int key);
int sk_re_read_init_file(int count, int key);
int sk_insert_comment(int count, int key);
int sk_tilde_expand(int count, int key);
int sk_char_search(int count, int key);
int sk_backward_char_search(int count, int key);
int sk_do_lowercase_version(int count, int key);
int sk_zelto_editing_mode(int count, int key);
int sk_vi_editing_mode(int count, int key);
int sk_complete(int count, int key);
int sk_possible_completions(int count, int key);
int sk_insert_completions(int count, int key);
int sk_menu_complete(int count, int key);
int sk_old_menu_complete(int count, int key);

// The vi set.
int sk_vi_movement_mode(int count, int key);
int sk_vi_insertion_mode(int count, int key);
int sk_vi_append_mode(int count, int key);
int sk_vi_append_eol(int count, int key);
int sk_vi_insert_beg(int count, int key);
int sk_vi_start_inserting(int key, int repeat, int sign);
int sk_vi_fword(int count, int key);
int sk_vi_bword(int count, int key);
int sk_vi_eword(int count, int key);
int sk_vi_fWord(int count, int key);
int sk_vi_bWord(int count, int key);
int sk_vi_eWord(int count, int key);
int sk_vi_end_word(int count, int key);
int sk_vi_next_word(int count, int key);
int sk_vi_prev_word(int count, int key);
int sk_vi_first_print(int count, int key);
int sk_vi_column(int count, int key);
int sk_vi_delete(int count, int key);
int sk_vi_rubout(int count, int key);
int sk_vi_delete_to(int count, int key);
int sk_vi_change_to(int count, int key);
int sk_vi_yank_to(int count, int key);
int sk_vi_put(int count, int key);
int sk_vi_change_char(int count, int key);
int sk_vi_subst(int count, int key);
int sk_vi_change_case(int count, int key);
int sk_vi_undo(int count, int key);
int sk_vi_redo(int count, int key);
int sk_vi_arg_digit(int count, int key);
int sk_vi_char_search(int count, int key);
int sk_vi_search(int count, int key);
int sk_vi_search_again(int count, int key);
int sk_vi_eof_maybe(int count, int key);
int sk_vi_complete(int count, int key);

// ---------------------------------------------------------------------------------------
// Completion.

// Request values of sk_complete_internal (and sk_completion_type).
inline constexpr int SK_COMPLETE = '\t';
inline constexpr int SK_LIST_POSSIBLE = '?';
inline constexpr int SK_INSERT_ALL = '*';
inline constexpr int SK_SHOW_IF_AMBIGUOUS = '!';
inline constexpr int SK_SHOW_IF_UNMODIFIED = '@';
inline constexpr int SK_MENU = '%';
// Match types passed to the quoting hook.
inline constexpr int SINGLE_MATCH = 1;
inline constexpr int MULT_MATCH = 2;

int sk_complete_internal(int what);
// The request value a completion command stands for, given how it was reached.
int sk_completion_mode(sk_command_func_t command);
// Collects the generator's matches: element 0 their longest common prefix (the only match when
// there is one), then the matches; empty when there are none.
std::vector<std::string> sk_completion_matches(std::string_view text,
                                               sk_compentry_func_t generator);
// The library's generators: file names, and user names (~user).
std::optional<std::string> sk_filename_completion_function(std::string_view text, int state);
std::optional<std::string> sk_username_completion_function(std::string_view text, int state);
// Shows matches in columns sized to the terminal (asking first past completion-query-items).
void sk_display_match_list(const std::vector<std::string> &matches);

// Hooks the application sets.
extern sk_completion_func_t sk_attempted_completion_function;
extern sk_compentry_func_t sk_completion_entry_function;
extern sk_compentry_func_t sk_menu_completion_entry_function;
extern sk_compignore_func_t sk_ignore_some_completions_function;
extern sk_quote_func_t sk_filename_quoting_function;
extern sk_dequote_func_t sk_filename_dequoting_function;
extern sk_linebuf_func_t sk_char_is_quoted_p;
extern sk_icppfunc_t sk_directory_completion_hook;
extern sk_icppfunc_t sk_directory_rewrite_hook;
extern sk_icppfunc_t sk_filename_stat_hook;
extern sk_rewrite_func_t sk_filename_rewrite_hook;

// The library's own word-break set, in use while sk_completer_word_break_characters is unset.
extern const char *const sk_basic_word_break_characters;
extern std::optional<std::string> sk_completer_word_break_characters;
// Characters that quote a word (a break character inside them does not break).
extern std::string sk_completer_quote_characters;
// Characters that make a completed file name need quoting.
extern std::string sk_filename_quote_characters;
// Characters that start a word even though they are word breaks ($ and @ for the shell).
extern std::string sk_special_prefixes;
// Appended after a single match (0 for nothing); reset to ' ' for each completion.
extern int sk_completion_append_character;
// Per-attempt switches, reset at the start of every completion.
extern int sk_completion_suppress_append;
extern int sk_completion_suppress_quote;
extern int sk_filename_completion_desired;
extern int sk_filename_quoting_desired;
extern int sk_attempted_completion_over;
// The quote that opens the word being completed (0 for none), and whether any quoting was seen.
extern int sk_completion_quote_character;
extern int sk_completion_found_quote;
extern int sk_completion_mark_symlink_dirs;
// The request of the completion running, and the key that invoked it.
extern int sk_completion_type;
extern int sk_completion_invoking_key;
// Sort the matches before showing them.
extern int sk_sort_completion_matches;
// Past this many matches the listing asks first.
extern int sk_completion_query_items;
