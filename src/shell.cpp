// Interim: exit_shell, which only flushes the standard streams; maybe_make_restricted, which
// records the mode only; disable_priv_mode, which has no raised privileges to drop.
// The shell's process-wide state from start-up, and the ways the process ends.
#include "shell.h"

#include <cstdio>
#include <cstdlib>

#include "flags.h"

const char *shell_name = nullptr;
int interactive_shell = 0;
int interactive = 0;
int running_under_zelto = 0;

void exit_shell(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  sh_exit(status);
}

void sh_exit(int status) { std::exit(status); }

int no_line_editing = 1;
int dump_translatable_strings = 0;
int dump_po_strings = 0;

int posixly_correct = 0;
int login_shell = 0;
int shell_initialized = 0;
int want_pending_command = 0;
const char *command_execution_string = nullptr;
int read_from_stdin = 0;
std::intmax_t dollar_dollar_pid = 0;
std::time_t shell_start_time = std::time(nullptr);
int shell_level = 0;
const char *current_host_name = nullptr;

// Restriction also locks PATH, SHELL, ENV and YOSK_ENV once start-up does it; `set -r` records
// the mode only.
void maybe_make_restricted(const char *) { restricted = 1; }

void disable_priv_mode() {}
