// Where the shell's commands come from: the start-up files, the -c string, a script file or
// standard input, and the positional parameters bound from the command line.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "builtins/common.h"
#include "builtins/evalfile.h"
#include "builtins/evalstring.h"
#include "builtins/exit.h"
#include "error.h"
#include "eval.h"
#include "execute_cmd.h"
#include "findcmd.h"
#include "flags.h"
#include "general.h"
#include "input.h"
#include "jobs.h"
#include "lib/sh/itos.h"
#include "lib/sh/netopen.h"
#include "make_cmd.h"
#include "parse/shell_input.h"
#include "shell.h"
#include "sig.h"
#include "subst.h"
#include "variables.h"

namespace {

// "/etc/profile", then the personal profile (the first that exists when not started as sh).
void run_profile_files() {
  if (no_profile)
    return;
  maybe_execute_file("/etc/profile", 1);
  if (act_like_sh) {
    maybe_execute_file("~/.profile", 1);
    return;
  }
  // The chain stops at the first call that returns nonzero, so ~/.yosk_login is tried only after a
  // 0 for ~/.yosk_profile, and ~/.profile only after a 0 for both.
  if (maybe_execute_file("~/.yosk_profile", 1) == 0 && maybe_execute_file("~/.yosk_login", 1) == 0)
    maybe_execute_file("~/.profile", 1);
}

// The ENV/YOSK_ENV rule is reached: true the first time in this process.
bool first_env_file() {
  int was = sourced_env;
  sourced_env++;
  return was == 0;
}

} // namespace

void execute_env_file(const std::string *name) {
  if (!name || name->empty())
    return;
  std::optional<std::string> file = expand_string_unsplit_to_string(*name, 1);
  if (file && !file->empty())
    maybe_execute_file(*file, 1);
}

void run_startup_files() {
  if (interactive_shell == 0 && no_rc == 0 && login_shell == 0 && act_like_sh == 0 &&
      command_execution_string && shell_level < 2 && isnetconn(0)) {
    maybe_execute_file(yoskrc_file, 1);
    return;
  }

  // In an interactive shell job control is off while the files run, and the returns past this
  // point put the old setting back.
  int old_job_control = interactive_shell ? set_job_control(0) : 0;
  bool login_files_ran = false;

  // A negative login_shell gets its profiles here, interactive or not. A positive one gets them
  // further down, which a non-interactive shell reaches only when su_shell is set too.
  if (login_shell < 0 && posixly_correct == 0) {
    // Raising no_rc before the profiles run makes the yoskrc_file test below fail, so a login
    // shell does not read that file on its own.
    no_rc++;
    run_profile_files();
    login_files_ran = true;
  }

  if (interactive_shell == 0 && !(su_shell && login_shell)) {
    // first_env_file() comes last because it counts: when posix, sh or privileged mode stops the
    // chain earlier, the one-time chance is not used up.
    if (posixly_correct == 0 && act_like_sh == 0 && privileged_mode == 0 && first_env_file())
      execute_env_file(get_string_value("YOSK_ENV"));
    if (interactive_shell)
      set_job_control(old_job_control);
    return;
  }

  if (posixly_correct == 0) {
    if (login_shell && !login_files_ran) {
      no_rc++;
      run_profile_files();
    }
    if (act_like_sh == 0 && no_rc == 0)
      maybe_execute_file(yoskrc_file, 1);
    else if (act_like_sh && privileged_mode == 0 && first_env_file())
      execute_env_file(get_string_value("ENV"));
  } else if (interactive_shell && privileged_mode == 0 && first_env_file()) {
    execute_env_file(get_string_value("ENV"));
  }

  if (interactive_shell)
    set_job_control(old_job_control);
}

// Runs the -c string and turns a jump out of it into an exit status: 127 for TL_END_INPUT, 1 for
// TL_DROP_COMMAND, and for the two exit codes the status already in last_command_exit_value.
int run_one_command(const char *command) {
  try {
    // The string's lines are numbered from its own first line, which is line 1.
    int result = parse_and_execute(command, "-c", PE_NO_HISTORY | PE_RESET_LINE);
    // A syntax error in the string is one at the top level of the shell.
    if (last_command_exit_value == STATUS_BAD_SYNTAX)
      last_command_exit_value = 2;
    return result;
  } catch (const top_level_unwind &jump) {
    unlink_fifo_list();
    switch (jump.code) {
    case TL_END_INPUT:
      return last_command_exit_value = 127;
    case TL_DROP_COMMAND:
      return last_command_exit_value = 1;
    case TL_EXIT_SHELL:
    case TL_ERROR_EXIT:
      return last_command_exit_value;
    default:
      command_error("run_one_command", CE_BAD_JUMP, jump.code, 0);
    }
  }
}

int open_shell_script(const char *script_name) {
  std::string filename = script_name;
  int fd = open(filename.c_str(), O_RDONLY);
  if (fd < 0 && errno == ENOENT && absolute_program(filename) == 0) {
    // The PATH search may change errno, so the ENOENT is kept for the message and for the choice
    // of 127 over 126 below.
    int e = errno;
    if (std::optional<std::string> found = find_path_file(filename)) {
      filename = *found;
      fd = open(filename.c_str(), O_RDONLY);
    } else {
      errno = e;
    }
  }
  if (fd < 0) {
    int e = errno;
    file_error(script_name);
    sh_exit(e == ENOENT ? 127 : 126);
  }

  // $0 is the name as given, or exec_argv0 when set, while YOSK_SOURCE below gets filename, the
  // path a PATH search may have found.
  dollar_vars[0] = exec_argv0 ? *exec_argv0 : std::string(script_name);
  exec_argv0.reset();

  if (shell_variable *v = find_variable("YOSK_SOURCE"); v && array_p(v))
    array_rshift(array_cell(v), 1, filename);
  if (shell_variable *v = find_variable("YOSK_LINENO"); v && array_p(v))
    array_rshift(array_cell(v), 1, itos(executing_line_number()));
  if (shell_variable *v = find_variable("FUNCNAME"); v && array_p(v))
    array_rshift(array_cell(v), 1, "main");

  // Only a seekable file is sampled, since bytes taken from a pipe or terminal could not be put
  // back and the script would lose its start. The lseek to 0 below rewinds after the check.
  if (isatty(fd) == 0 && lseek(fd, 0, SEEK_CUR) != -1) {
    char sample[80];
    ssize_t n = read(fd, sample, sizeof sample);
    if (n < 0) {
      int e = errno;
      struct stat st;
      if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        internal_error("%s: is a directory", script_name);
      } else {
        errno = e;
        file_error(script_name);
      }
      sh_exit(126);
    }
    if (n > 0 && check_binary_file(sample, static_cast<int>(n))) {
      internal_error("%s: cannot execute binary file", script_name);
      sh_exit(126);
    }
    lseek(fd, 0, SEEK_SET);
  }

  fd = move_to_high_fd(fd, 1, -1);
  default_buffered_input = fd;
  fcntl(fd, F_SETFD, FD_CLOEXEC);

  // A terminal given as the script becomes descriptor 0, and dup2 leaves that copy without
  // close-on-exec, so commands the shell runs still have a standard input.
  if (interactive_shell && isatty(fd)) {
    dup2(fd, 0);
    close(fd);
    fd = 0;
    default_buffered_input = 0;
  } else if (forced_interactive && isatty(fd) == 0) {
    init_interactive_script();
  }
  return fd;
}

void set_yosk_input() {
  sh_unset_nodelay_mode(interactive ? fileno(stdin) : default_buffered_input);
  std::string_view name = dollar_vars[0] ? std::string_view(*dollar_vars[0]) : "yosk";
  if (interactive && no_line_editing == 0)
    with_input_from_stdin();
  else if (interactive)
    with_input_from_stream(default_input, name);
  else
    with_input_from_buffered_stream(default_buffered_input, name);
}

void unset_yosk_input(int check_zero) {
  // Descriptor 0 is closed only when check_zero is nonzero. At -1 neither test holds, so a
  // repeated call does nothing.
  if ((check_zero && default_buffered_input >= 0) ||
      (check_zero == 0 && default_buffered_input > 0)) {
    close_buffered_fd(default_buffered_input);
    default_buffered_input = yosk_input.location.buffered_fd = -1;
    yosk_input.kind = IK_NONE;
  }
}

int bind_args(char **argv, int start, int end, int start_index) {
  std::unique_ptr<word_list> args;
  // Each word goes in front of the list, so walking back from the last argument keeps the order.
  // For the arguments name a b, start_index 0 makes name $0 and a and b $1 and $2; start_index 1
  // makes name $1.
  for (int i = end - 1; i >= start; i--)
    args = make_word_list(make_word(argv[i]), std::move(args));
  if (!args)
    return end;
  if (start_index == 0) {
    shell_name = argv[start];
    dollar_vars[0] = args->word->text;
    remember_args(args->next.get(), 1);
    push_args(args->next.get());
  } else {
    remember_args(args.get(), 1);
    push_args(args.get());
  }
  return end;
}

void unbind_args() {
  remember_args(nullptr, 1);
  pop_args();
}

void start_debugger() {
  int old_errexit = exit_immediately_on_error;
  // With set -e off, a failing command in the file does not end the shell. The old value is added
  // back rather than assigned, which keeps a set -e made by the file itself.
  exit_immediately_on_error = 0;
  maybe_execute_file(debugger_start_file, 1);
  function_trace_mode = 1;
  exit_immediately_on_error += old_errexit;
}
