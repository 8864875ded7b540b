// Interim: reset_terminating_signals, with no terminating-signal handlers installed yet.
// The jump to the top level, and the flags that signal handlers set for the main flow.
#include "sig.h"

volatile std::sig_atomic_t interrupt_state = 0;
volatile std::sig_atomic_t terminating_signal = 0;
volatile std::sig_atomic_t interrupt_immediately = 0;

void jump_to_top_level(top_level_jump code) { throw top_level_unwind(code); }

void reset_terminating_signals() {}
