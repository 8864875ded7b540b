// The shell's process-wide state from start-up, and the ways the process ends.
#include "shell.h"

#include <cstdio>
#include <cstdlib>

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
