// Diagnostics: the shell's own error messages on standard error, with the shell's or script's
// name (and, in a script, the line) in front, and what happens after each kind of message.
#include "error.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libintl.h>

#include "array.h"
#include "arrayfunc.h"
#include "execute_cmd.h"
#include "flags.h"
#include "general.h"
#include "jobs.h"
#include "shell.h"
#include "variables.h"
#include "yoskhist.h"

// Only the fixed pieces are translated here; callers translate their own formats.
#define _(s) gettext(s)

int zuv_error_format = 0;

namespace {

// Indexed by the CE_ constants, so the order must follow their values. The strings stay
// untranslated here because command_errstr passes them through gettext at lookup.
const char *const cmd_error_table[] = {
    "unknown command error", // CE_UNKNOWN
    "bad command type",      // CE_BAD_TYPE
    "bad connector",         // CE_BAD_CONNECTOR
    "bad jump",              // CE_BAD_JUMP
    nullptr,
};

const char *line_piece() { return zuv_error_format ? "" : _(" line "); }

void error_prolog(bool print_lineno) {
  const char *name = get_name_for_error();
  // -1 stands for no line: the prefix is then the name alone, as it also is when the line found is
  // 0.
  int line = (print_lineno && interactive_shell == 0) ? executing_line_number() : -1;
  if (line > 0)
    std::fprintf(stderr, "%s:%s%d: ", name, line_piece(), line);
  else
    std::fprintf(stderr, "%s: ", name);
}

// The message itself, after its prefix: the caller's format and a newline.
void message_body(const char *format, std::va_list args) {
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

void leave_if_errexit() {
  if (exit_immediately_on_error) {
    // The message may follow a command that succeeded; without this the shell would leave with
    // status 0 after an error.
    if (last_command_exit_value == 0)
      last_command_exit_value = 1;
    exit_shell(last_command_exit_value);
  }
}

} // namespace

const char *get_name_for_error() {
  // A script names itself: the file being sourced, else $0, even when that is empty.
  if (interactive_shell == 0) {
    shell_variable *sources = find_variable("YOSK_SOURCE");
    if (sources && array_p(sources) && array_cell(sources)) {
      const std::string *top = array_reference(array_cell(sources), 0);
      // A missing or empty first element is no usable name, so the search goes on to $0.
      if (top && !top->empty())
        return top->c_str();
    }
    if (dollar_vars[0])
      return dollar_vars[0]->c_str();
  }
  if (shell_name && *shell_name)
    return base_pathname(shell_name).data();
  return "yosk";
}

void report_error(const char *format, ...) {
  error_prolog(true);
  va_list args;
  va_start(args, format);
  message_body(format, args);
  va_end(args);
  leave_if_errexit();
}

void fatal_error(const char *format, ...) {
  error_prolog(false);
  va_list args;
  va_start(args, format);
  message_body(format, args);
  va_end(args);
  sh_exit(2);
}

// Unlike report_error it does not look at set -e, so the caller goes on after the message.
void internal_error(const char *format, ...) {
  error_prolog(true);
  va_list args;
  va_start(args, format);
  message_body(format, args);
  va_end(args);
}

void internal_warning(const char *format, ...) {
  error_prolog(true);
  std::fputs(_("warning: "), stderr);
  va_list args;
  va_start(args, format);
  message_body(format, args);
  va_end(args);
}

void sys_error(const char *format, ...) {
  // Saved before anything else, since the name lookup and the writes to stderr may change errno.
  int e = errno;
  error_prolog(false);
  va_list args;
  va_start(args, format);
  // message_body would end the line here, before the errno text.
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fprintf(stderr, ": %s\n", std::strerror(e));
}

void vparser_error(const char *source, int line, const char *format, std::va_list args) {
  const char *name = get_name_for_error();
  if (interactive)
    std::fprintf(stderr, "%s: ", name);
  else if (interactive_shell || std::strcmp(name, source) != 0)
    std::fprintf(stderr, "%s: %s:%s%d: ", name, source, line_piece(), line);
  else
    std::fprintf(stderr, "%s:%s%d: ", name, line_piece(), line);
  message_body(format, args);
  if (exit_immediately_on_error) {
    last_command_exit_value = 2;
    exit_shell(2);
  }
}

// errno is read here with no saving, so call this before anything else can change it.
void file_error(const char *filename) { report_error("%s: %s", filename, std::strerror(errno)); }

void programming_error(const char *format, ...) {
  give_terminal_to(shell_pgrp, 0);
  va_list args;
  va_start(args, format);
  message_body(format, args);
  va_end(args);
  if (remember_on_history) {
    const char *line = last_history_line();
    std::fprintf(stderr, _("last command: %s\n"), line ? line : "(null)");
  }
  std::fputs(_("Aborting..."), stderr);
  // abort need not flush stdio buffers, so the text is pushed out first.
  std::fflush(stderr);
  std::abort();
}

const char *command_errstr(int code) {
  // Keeps the index inside the table: code 7, for example, becomes 0 and yields "unknown command
  // error".
  if (code < CE_UNKNOWN || code > CE_BAD_JUMP)
    code = CE_UNKNOWN;
  return _(cmd_error_table[code]);
}

// For func "f", CE_BAD_JUMP and e 42 the untranslated message is "f: bad jump: 42".
void command_error(const char *func, int code, int e, int) {
  programming_error("%s: %s: %d", func, command_errstr(code), e);
}

// Like the two functions below it reports through report_error, so under set -e the shell exits
// here.
void err_badarraysub(const char *s) { report_error("%s: %s", s, _(yosk_badsub_errmsg)); }

void err_unboundvar(const char *name) { report_error(_("%s: unbound variable"), name); }

void err_readonly(const char *name) { report_error(_("%s: readonly variable"), name); }
