// Command history of the shell: which input lines are remembered and expanded.
#ifndef YOSK_YOSKHIST_H
#define YOSK_YOSKHIST_H

#include <string>

// Input lines are being saved to the history list.
extern int remember_on_history;
// History expansion must not be performed now.
extern int history_expansion_inhibited;

// History expansion and saving of one input line: -1 when the line is to be discarded, 0 when
// it is unchanged, 1 when it was replaced by its expansion.
int pre_process_line(std::string &line, int print_changes, int addit);
void maybe_add_history(const std::string &line);

// Stops saving input lines to the history and inhibits history expansion.
void yosk_history_disable();

#endif
