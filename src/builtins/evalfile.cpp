// The file evaluator: checks a file, reads it whole and runs it as if typed, keeping the
// call-stack variables and the `return` target up to date.
#include "builtins/evalfile.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "builtins/common.h"
#include "builtins/evalstring.h"
#include "error.h"
#include "execute_cmd.h"
#include "general.h"
#include "lib/sh/zmapfd.h"
#include "shell.h"
#include "sig.h"
#include "trap.h"
#include "unwind_prot.h"
#include "variables.h"

int sourcelevel = 0;

namespace {

// The call-stack variables, by name with the hash worked out once, and their lookups: a file
// read at the top level finds them without a search.
constexpr hashed_name funcname_name("FUNCNAME");
constexpr hashed_name source_name("YOSK_SOURCE");
constexpr hashed_name lineno_name("YOSK_LINENO");
constexpr hashed_name argv_name("YOSK_ARGV");
constexpr hashed_name argc_name("YOSK_ARGC");
remembered_lookup funcname_lookup{funcname_name};
remembered_lookup source_lookup{source_name};
remembered_lookup lineno_lookup{lineno_name};
remembered_lookup argv_lookup{argv_name};
remembered_lookup argc_lookup{argc_name};

// The indexed array of a call-stack variable, or null when it is missing or of another kind.
array *call_stack_array(shell_variable *v) { return v && array_p(v) ? array_cell(v) : nullptr; }

array *call_stack_array(remembered_lookup &lookup) {
  return call_stack_array(find_variable(lookup));
}

void push_element(array *a, std::string_view value) {
  if (a)
    array_rshift(a, 1, value);
}

void pop_element(array *a) {
  if (a)
    array_dispose_element(array_shift(a, 1, 0));
}

// What a file run changes and gives back when it ends: the call-stack arrays it pushed onto,
// as it found them, and the counters around it. A file run under an unwind frame gives them
// back through one clean-up of that frame, so that a jump out of the file does not leave its
// call-stack entries behind for later messages and `caller` to see; the clean-up may run after
// the evaluator's stack is gone, so it knows its record by position.
struct file_level {
  shell_variable *funcname_v;
  array *funcname_a;
  array *source_a;
  array *lineno_a;
  array *argv_a;
  array *argc_a;
  bool pushed_args;
  bool saved_interactive;
  int return_catch_flag;
  int interactive;
  int sourcelevel;

  // Newest first: the call-stack entries (FUNCNAME only while it is the variable found, since
  // the file may have unset or replaced it), then the counters.
  void end() const {
    pop_element(source_a);
    pop_element(lineno_a);
    if (funcname_v && find_variable(funcname_lookup) == funcname_v)
      pop_element(funcname_a);
    if (pushed_args) {
      pop_element(argc_a);
      pop_element(argv_a);
    }
    ::sourcelevel = sourcelevel;
    if (saved_interactive)
      ::interactive = interactive;
    ::return_catch_flag = return_catch_flag;
  }
};
// The levels of the files running under an unwind frame, innermost last.
std::vector<file_level> file_levels;

void end_file_level(std::size_t index) {
  if (index >= file_levels.size())
    return;
  file_level level = file_levels[index];
  file_levels.resize(index);
  level.end();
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
  shell_variable *funcname_v = find_variable(funcname_lookup);
  const file_level level{funcname_v,
                         call_stack_array(funcname_v),
                         call_stack_array(source_lookup),
                         call_stack_array(lineno_lookup),
                         call_stack_array(argv_lookup),
                         call_stack_array(argc_lookup),
                         !(flags & EF_NO_PUSH_ARGS),
                         (flags & EF_NONINTERACTIVE) != 0,
                         return_catch_flag,
                         interactive,
                         sourcelevel};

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

  std::optional<unwind_frame> frame;
  if (flags & EF_UNWIND_PROTECT) {
    std::size_t index = file_levels.size();
    file_levels.push_back(level);
    frame.emplace("_evalfile", UF_RUN, [index] { end_file_level(index); });
  }
  if (flags & EF_NONINTERACTIVE)
    interactive = 0;
  return_catch_flag++;
  sourcelevel++;

  push_element(level.source_a, filename);
  char line[24];
  char *line_end = std::to_chars(line, line + sizeof line, executing_line_number()).ptr;
  push_element(level.lineno_a, std::string_view(line, static_cast<std::size_t>(line_end - line)));
  push_element(level.funcname_a, "source");
  if (level.pushed_args) {
    push_element(level.argv_a, filename);
    push_element(level.argc_a, "1");
  }

  int pflags = PE_RESET_LINE | ((flags & EF_HISTORY) ? 0 : PE_NO_HISTORY);
  int result = parse_and_execute(std::move(text), filename, pflags);
  if (returning) {
    // The file's `return` ends here.
    returning = 0;
    result = return_catch_value;
  }

  if (frame)
    frame->run();
  else
    level.end();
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
