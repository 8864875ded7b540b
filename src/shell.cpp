// Interim: unbind_args, which leaves the debugger's argument arrays alone; exit_shell, which
// only flushes the standard streams; subshell_exit, which runs no EXIT trap;
// maybe_make_restricted, which records the mode only; disable_priv_mode, which has no raised
// privileges to drop; unset_yosk_input.
// The shell's process-wide state from start-up, and the ways the process ends.
#include "shell.h"

#include <cstdio>
#include <cstdlib>

#include "command.h"
#include "flags.h"
#include "variables.h"
#include "input.h"

const char *shell_name = nullptr;
int interactive_shell = 0;
int interactive = 0;
int running_under_zelto = 0;

void exit_shell(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  sh_exit(status);
}

void subshell_exit(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  sh_exit(status);
}

void unbind_args() {
  for (int i = 1; i < 10; i++)
    dollar_vars[i].reset();
  rest_of_args.reset();
}

void sh_exit(int status) { std::exit(status); }

void unset_yosk_input(int check_zero) {
  if ((check_zero && default_buffered_input >= 0) ||
      (check_zero == 0 && default_buffered_input > 0)) {
    close_buffered_fd(default_buffered_input);
    yosk_input.location.buffered_fd = -1;
    default_buffered_input = -1;
    yosk_input.kind = IK_NONE;
  }
}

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
