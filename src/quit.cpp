// Interim: top_level_cleanup, which unwinds only the unwind-protect stack.
// Acting on recorded signals: the interrupt jump and the exit on a fatal signal.
#include "quit.h"

#include <csignal>
#include <unistd.h>

#include "execute_cmd.h"
#include "shell.h"
#include "unwind_prot.h"

void throw_to_top_level() {
  interrupt_state = 0;
  last_command_exit_value = 128 + SIGINT;
  jump_to_top_level(interactive ? TL_DROP_COMMAND : TL_EXIT_SHELL);
}

// Only the unwind-protect stack exists to be unwound so far.
void top_level_cleanup() { run_unwind_protects(); }

void termsig_handler(int sig) {
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  _exit(128 + sig);
}
