// The times builtin: the user and system times of the shell and of its waited-for children.
#include <cstdio>
#include <sys/resource.h>

#include "builtins/common.h"
#include "builtins/getopt.h"
#include "command.h"
#include "lib/sh/timeval.h"
#include "shell.h"

int times_builtin(word_list *list) {
  if (no_options(list))
    return STATUS_USAGE;

  struct rusage self {
  }, kids{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &kids);
  print_timeval(stdout, self.ru_utime);
  std::putchar(' ');
  print_timeval(stdout, self.ru_stime);
  std::putchar('\n');
  print_timeval(stdout, kids.ru_utime);
  std::putchar(' ');
  print_timeval(stdout, kids.ru_stime);
  std::putchar('\n');
  return sh_chkwrite(EXIT_SUCCESS);
}
