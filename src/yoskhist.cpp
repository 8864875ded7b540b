// Interim: pre_process_line, maybe_add_history, last_history_line, history_number,
// setup_history_ignore, yosk_initialize_history, maybe_save_shell_history, yosk_history_reinit,
// yosk_history_enable and load_history, for a shell that keeps no history list.
// Command history of the shell.
#include "yoskhist.h"

#include "flags.h"

// Nothing is remembered while no history list exists.
int remember_on_history = 0;
int history_expansion_inhibited = 0;
int history_control = 0;
int history_lines_this_session = 0;
int history_lines_in_file = 0;

int pre_process_line(std::string &, int, int) { return 0; }

void maybe_add_history(const std::string &) {}

const char *last_history_line() { return nullptr; }

void yosk_history_disable() {
  remember_on_history = 0;
  history_expansion_inhibited = 1;
}

void yosk_history_enable() {
  remember_on_history = enable_history_list = 1;
  history_expansion_inhibited = 0;
}

int history_number() { return 1; }
void setup_history_ignore(std::string_view) {}
void yosk_initialize_history() {}

int enable_history_list = 0;
void maybe_save_shell_history() {}
void yosk_history_reinit(int interact) {
  history_expansion = remember_on_history = enable_history_list = interact;
  history_expansion_inhibited = !interact;
}
void load_history() {}
