// Command history of the shell: which input lines are remembered and expanded.
#pragma once

#include <string>
#include <string_view>

#include "lib/skarvel/history.h"

// Input lines are being saved to the history list.
extern int remember_on_history;
// History expansion must not be performed now.
extern int history_expansion_inhibited;

// History expansion and saving of one input line: -1 when the line is to be discarded, 0 when
// it is unchanged, 1 when it was replaced by its expansion.
int pre_process_line(std::string &line, int print_changes, int addit);
void maybe_add_history(const std::string &line);
// The newest line of the history list, or null when the list is empty.
const char *last_history_line();

// HISTCONTROL bits: 1 ignorespace, 2 ignoredups, 4 erasedups.
extern int history_control;
extern int history_lines_this_session;
extern int history_lines_in_file;
// The number the next history entry will get.
int history_number();
void setup_history_ignore(std::string_view varname);
void yosk_initialize_history();

// Stops saving input lines to the history and inhibits history expansion.
void yosk_history_disable();
// Starts saving input lines to the history and allows history expansion.
void yosk_history_enable();

// History list enabled.
extern int enable_history_list;
// Saves this session's history lines to the history file.
void maybe_save_shell_history();
// Resets the history state; remembering and expansion are on only when interact is non-zero.
void yosk_history_reinit(int interact);
// Reads the history file into the history list.
void load_history();
