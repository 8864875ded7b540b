// What a builtin loaded by `enable -f` shares with the shell: the layout of a builtin-table row,
// which its shared object exports under the builtin's name followed by "_struct", and the shell
// services it may call. The shell exports exactly these services to loaded objects.
#pragma once

#include "command.h"

// A builtin takes the words after its name (null when there are none) and returns a status.
using sh_builtin_func_t = int (*)(word_list *);

inline constexpr int BI_ENABLED = 0x01;
inline constexpr int BI_DELETED = 0x02;
inline constexpr int BI_STATIC = 0x04;
inline constexpr int BI_SPECIAL = 0x08;
inline constexpr int BI_ASSIGNMENT = 0x10;
inline constexpr int BI_POSIX = 0x20;

// One row: a command name (or help topic), its function, BI_* flags, the long help (one
// string, null-terminated vector), the usage synopsis, and the shared object it came from.
// A plain record, so that a shared object can define its row as a constant initializer.
struct shell_builtin {
  const char *name;
  sh_builtin_func_t function;
  int flags;
  const char *const *long_doc;
  const char *short_doc;
  void *handle;
};

// Messages on standard error with the shell's prefix and the command's name.
void builtin_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void builtin_warning(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "NAME: usage: SYNOPSIS" of the running builtin; the builtin then returns 2.
void builtin_usage();
// Flushes standard output; after a write error reports it and gives 1, else gives status.
int sh_chkwrite(int status);
// The option scanner: reset once, then the next option letter of list as opts allows it
// (':' after a letter takes an argument), '?' after a message, -1 at the end of the options.
void reset_internal_getopt();
int internal_getopt(word_list *list, const char *opts);
// The argument of the option just returned; after the scan, the first word that is not an
// option.
extern const char *list_optarg;
extern word_list *loptend;
