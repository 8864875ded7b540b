// Acting on recorded signals at the shell's safe points: the interrupt jump, the clean-up before
// abandoning a command, and the exit on a fatal signal.
#pragma once

#include "jobs.h"
#include "sig.h"

// Abandons the current command after an interrupt; returns only while further interrupts are
// pending.
void throw_to_top_level();
// The clean-up error paths run before abandoning the command with a jump to the top level.
void top_level_cleanup();
// Ends the shell because of the fatal signal sig: the process dies of it.
void termsig_handler(int sig);
// Acts on an expired TMOUT alarm: the auto-logout notice, the logout file, and the exit.
void read_timeout_handler();

// The quit check: a fatal signal first, then an expired TMOUT, then an interrupt; children whose
// SIGCHLD was counted are collected.
inline void quit_check() {
  reap_signalled_children();
  if (terminating_signal)
    termsig_handler(terminating_signal);
  if (read_timeout_expired)
    read_timeout_handler();
  if (interrupt_state)
    throw_to_top_level();
}

inline void check_termsig() {
  if (terminating_signal)
    termsig_handler(terminating_signal);
}
