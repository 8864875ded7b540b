// Command history of the shell.
#include "yoskhist.h"

// Nothing is remembered while no history list exists.
int remember_on_history = 0;
int history_expansion_inhibited = 0;

int pre_process_line(std::string &, int, int) { return 0; }

void maybe_add_history(const std::string &) {}

const char *last_history_line() { return nullptr; }

void yosk_history_disable() {
  remember_on_history = 0;
  history_expansion_inhibited = 1;
}
