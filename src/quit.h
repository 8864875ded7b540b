// Acting on recorded signals at the shell's safe points.
#pragma once

#include "sig.h"

// Turns a recorded interrupt into a jump to the top level.
[[noreturn]] void throw_to_top_level();
// The clean-up error paths run before abandoning the command with a jump to the top level.
void top_level_cleanup();
// Ends the shell because of the fatal signal sig.
[[noreturn]] void termsig_handler(int sig);

// The quit check: a fatal signal first, then an interrupt.
inline void quit_check() {
  if (terminating_signal)
    termsig_handler(terminating_signal);
  if (interrupt_state)
    throw_to_top_level();
}

inline void check_termsig() {
  if (terminating_signal)
    termsig_handler(terminating_signal);
}
