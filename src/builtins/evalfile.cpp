// The file evaluator: checks a file, reads it whole and runs it as if typed, keeping the
// call-stack variables and the `return` target up to date.
#include "builtins/evalfile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "builtins/common.h"
#include "builtins/evalstring.h"
#include "error.h"
#include "execute_cmd.h"
#include "general.h"
#include "lib/sh/itos.h"
#include "lib/sh/zmapfd.h"
#include "shell.h"
#include "sig.h"
#include "trap.h"
#include "unwind_prot.h"
#include "variables.h"

int sourcelevel = 0;

namespace {

// The indexed array of a call-stack variable, or null when it is missing or of another kind.
array *call_stack_array(shell_variable *v) { return v && array_p(v) ? array_cell(v) : nullptr; }

array *call_stack_array(std::string_view name) { return call_stack_array(find_variable(name)); }

void push_element(array *a, std::string_view value) {
  if (a)
    array_rshift(a, 1, value);
}

void pop_element(array *a) {
  if (a)
    array_dispose_element(array_shift(a, 1, 0));
}

// A failure is reported as the builtin or as the shell, as the caller asked.
void report(int flags, const char *format, const char *name) {
  if (flags & EF_BUILTIN)
    builtin_error(format, name);
  else
    internal_error(format, name);
}

int failure_result(int flags) { return (flags & EF_BUILTIN) ? 1 : -1; }

int open_or_read_failed(const std::string &filename, int flags, int e) {
  if (!((flags & EF_ENOENT_OK) && e == ENOENT)) {
    errno = e;
    file_error(filename.c_str());
  }
  if (flags & EF_LONGJMP) {
    last_command_exit_value = 1;
    jump_to_top_level(TL_EXIT_SHELL);
  }
  if (flags & EF_BUILTIN)
    return 1;
  return e == ENOENT ? 0 : -1;
}

} // namespace

int _evalfile(const std::string &filename, int flags) {
  shell_variable *funcname_v = find_variable("FUNCNAME");
  array *funcname_a = call_stack_array(funcname_v);
  array *source_a = call_stack_array("YOSK_SOURCE");
  array *lineno_a = call_stack_array("YOSK_LINENO");
  array *argv_a = call_stack_array("YOSK_ARGV");
  array *argc_a = call_stack_array("YOSK_ARGC");

  int fd = open(filename.c_str(), O_RDONLY);
  struct stat finfo;
  if (fd < 0)
    return open_or_read_failed(filename, flags, errno);
  if (fstat(fd, &finfo) < 0) {
    int e = errno;
    close(fd);
    return open_or_read_failed(filename, flags, e);
  }

  if (S_ISDIR(finfo.st_mode)) {
    report(flags, "%s: is a directory", filename.c_str());
    close(fd);
    return failure_result(flags);
  }
  if ((flags & EF_REGULAR_FILE) && !S_ISREG(finfo.st_mode)) {
    report(flags, "%s: not a regular file", filename.c_str());
    close(fd);
    return failure_result(flags);
  }
  if (finfo.st_size < 0 || static_cast<std::uintmax_t>(finfo.st_size) >= SSIZE_MAX) {
    report(flags, "%s: file is too large", filename.c_str());
    close(fd);
    return failure_result(flags);
  }

  std::string text;
  ssize_t nr;
  if (S_ISREG(finfo.st_mode)) {
    text.resize(static_cast<std::size_t>(finfo.st_size));
    nr = finfo.st_size > 0 ? read(fd, text.data(), text.size()) : 0;
    if (nr >= 0)
      text.resize(static_cast<std::size_t>(nr));
  } else {
    nr = zmapfd(fd, &text, filename);
  }
  int read_errno = errno;
  close(fd);
  if (nr < 0)
    return open_or_read_failed(filename, flags, read_errno);
  if (text.empty())
    return (flags & EF_BUILTIN) ? 0 : 1;

  if ((flags & EF_CHECK_BINARY) &&
      check_binary_file(text.data(), static_cast<int>(std::min<std::size_t>(text.size(), 80)))) {
    report(flags, "%s: cannot execute binary file", filename.c_str());
    return (flags & EF_BUILTIN) ? 126 : -1;
  }

  if (text.find('\0') != std::string::npos) {
    std::size_t nnull = 0;
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
      if (c != '\0') {
        kept += c;
      } else if (++nnull > 256 && (flags & EF_BUILTIN)) {
        report(flags, "%s: cannot execute binary file", filename.c_str());
        return 126;
      }
    }
    text = std::move(kept);
  }

  int saved_return_catch_flag = return_catch_flag;
  int saved_interactive = interactive;
  int saved_sourcelevel = sourcelevel;
  std::optional<unwind_frame> frame;
  if (flags & EF_UNWIND_PROTECT) {
    frame.emplace("_evalfile", UF_RUN);
    unwind_protect_mem(&return_catch_flag);
    if (flags & EF_NONINTERACTIVE)
      unwind_protect_mem(&interactive);
    unwind_protect_mem(&sourcelevel);
  }
  if (flags & EF_NONINTERACTIVE)
    interactive = 0;
  return_catch_flag++;
  sourcelevel++;

  push_element(source_a, filename);
  push_element(lineno_a, itos(executing_line_number()));
  push_element(funcname_a, "source");
  if (!(flags & EF_NO_PUSH_ARGS)) {
    push_element(argv_a, filename);
    push_element(argc_a, "1");
  }

  int pflags = PE_RESET_LINE | ((flags & EF_HISTORY) ? 0 : PE_NO_HISTORY);
  int result = parse_and_execute(std::move(text), filename, pflags);
  if (returning) {
    // The file's `return` ends here.
    returning = 0;
    result = return_catch_value;
  }

  if (frame) {
    frame->run();
  } else {
    if (flags & EF_NONINTERACTIVE)
      interactive = saved_interactive;
    return_catch_flag = saved_return_catch_flag;
    sourcelevel = saved_sourcelevel;
  }

  pop_element(source_a);
  pop_element(lineno_a);
  if (funcname_v && find_variable("FUNCNAME") == funcname_v)
    pop_element(funcname_a);
  if (!(flags & EF_NO_PUSH_ARGS)) {
    pop_element(argc_a);
    pop_element(argv_a);
  }
  return (flags & EF_BUILTIN) ? result : 1;
}

int maybe_execute_file(std::string_view name, int force_noninteractive) {
  std::string filename = yosk_tilde_expand(name, 0);
  int flags = EF_ENOENT_OK | (force_noninteractive ? EF_NONINTERACTIVE : 0);
  return _evalfile(filename, flags);
}

int fc_execute_file(const std::string &filename) {
  return _evalfile(filename, EF_ENOENT_OK | EF_HISTORY | EF_REGULAR_FILE);
}

int source_file(const std::string &filename, int has_args) {
  int flags = EF_BUILTIN | EF_UNWIND_PROTECT | EF_NONINTERACTIVE;
  if (has_args)
    flags |= EF_NO_PUSH_ARGS;
  if (posixly_correct && interactive_shell == 0 && executing_command_builtin == 0)
    flags |= EF_LONGJMP;
  int status = _evalfile(filename, flags);
  run_return_trap();
  return status;
}
