// Entry point of the yosk shell: from a command line and an environment to a running shell.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "builtins/common.h"
#include "builtins/shopt.h"
#include "error.h"
#include "eval.h"
#include "execute_cmd.h"
#include "flags.h"
#include "general.h"
#include "input.h"
#include "jobs.h"
#include "mailcheck.h"
#include "make_cmd.h"
#include "print_cmd.h"
#include "shell.h"
#include "shlocale.h"
#include "sig.h"
#include "variables.h"
#include "yoskhist.h"

namespace {

// Whether the environment asks for POSIX mode: POSIXLY_CORRECT or POSIX_PEDANTIC is set. One pass,
// which the first byte of nearly every entry ends.
bool environment_asks_posix(char **env) {
  for (char **e = env; e && *e; e++) {
    if ((*e)[0] != 'P')
      continue;
    std::string_view entry(*e);
    for (std::string_view name : {"POSIXLY_CORRECT=", "POSIX_PEDANTIC="})
      if (entry.substr(0, name.size()) == name)
        return true;
  }
  return false;
}

void bind_posixly_correct() {
  bind_variable("POSIXLY_CORRECT", "y", 0);
  sv_strict_posix("POSIXLY_CORRECT");
}

// The terminal-type tests of an interactive shell.
void check_terminal_type() {
  const std::string *term = get_string_value("TERM");
  const std::string *zelto = get_string_value("ZELTO");
  std::string_view t = term ? std::string_view(*term) : std::string_view();
  if (t == "zelto" || (zelto && *zelto == "t" && t == "dumb"))
    no_line_editing = 1;
  running_under_zelto = (zelto || t.substr(0, 5) == "zelto") ? 1 : 0;
  if (running_under_zelto && t.substr(0, 5) == "yterm" && zelto &&
      zelto->find("term") != std::string::npos)
    running_under_zelto = 2;
  if (running_under_zelto)
    zuv_error_format = 1;
}

// Everything after the restart point: runs the shell and never returns.
[[noreturn]] void run_shell(int argc, char **argv, char **env) {
  shell_reinitialized = 0;
  int arg_index = argc > 1 ? 1 : argc;
  command_execution_string = nullptr;
  want_pending_command = read_from_stdin = 0;
  bool locally_skip_execution = false;
  default_input = stdin;
  default_buffered_input = -1;
  make_login_shell = login_shell = 0;
  int old_errexit_flag = 0;

  try {
    if (shell_initialized || shell_name) {
      if (shell_name && *shell_name == '-')
        shell_name++;
      shell_reinitialize();
    }

    shell_environment = env;
    set_shell_name(argv[0]);
    shell_start_time = std::time(nullptr);

    arg_index = parse_long_options(argv, arg_index, argc);
    if (want_initial_help) {
      show_shell_usage(stdout, 1);
      std::exit(0);
    }
    if (do_version) {
      show_shell_version(1);
      std::exit(0);
    }

    this_command_name = shell_name;
    arg_index = parse_shell_options(argv, arg_index, argc);

    if (make_login_shell)
      login_shell = -(login_shell + 1);
    set_login_shell("login_shell", login_shell != 0);

    if (dump_po_strings)
      dump_translatable_strings = 1;
    if (dump_translatable_strings)
      read_but_dont_execute = 1;

    if (running_setuid && privileged_mode == 0)
      disable_priv_mode();

    if (want_pending_command) {
      command_execution_string = arg_index < argc ? argv[arg_index] : nullptr;
      if (command_execution_string == nullptr) {
        report_error("%s: option requires an argument", "-c");
        std::exit(2);
      }
      arg_index++;
    }
    this_command_name = nullptr;
    cmd_init();

    if (forced_interactive || (!command_execution_string &&
                               (arg_index == argc || read_from_stdin) && isatty(0) && isatty(2)))
      init_interactive();
    else
      init_noninteractive();

    if (interactive_shell && login_shell)
      for (int fd = 3; fd < 20; fd++)
        fcntl(fd, F_SETFD, FD_CLOEXEC);

    if (posixly_correct)
      bind_posixly_correct();
    run_shopt_alist();

    shell_initialize();
    set_default_lang();
    set_default_locale_vars();

    if (interactive_shell)
      check_terminal_type();
  } catch (const top_level_unwind &) {
    std::exit(2);
  }

  old_errexit_flag = exit_immediately_on_error;
  try {
    if (interactive_shell) {
      change_flag('i', FLAG_ON);
      interactive = 1;
    } else {
      unbind_variable("PS1");
      unbind_variable("PS2");
      interactive = 0;
    }

    restricted_shell = shell_is_restricted(shell_name);
    int saved_restricted = restricted;
    restricted = 0;

    if (!locally_skip_execution && running_setuid == 0) {
      old_errexit_flag = exit_immediately_on_error;
      exit_immediately_on_error = 0;
      run_startup_files();
      exit_immediately_on_error += old_errexit_flag;
    }

    if (act_like_sh)
      bind_posixly_correct();

    restricted = saved_restricted || restricted;
  } catch (const top_level_unwind &jump) {
    if (jump.code == TL_EXIT_SHELL || jump.code == TL_ERROR_EXIT)
      exit_shell(last_command_exit_value);
    set_job_control(interactive_shell);
    exit_immediately_on_error += old_errexit_flag;
    locally_skip_execution = true;
    restricted = restricted || shell_is_restricted(shell_name);
  }

  if (shell_reinitialized == 0)
    maybe_make_restricted(shell_name);

  bool debugger_allowed = debugging_mode && !locally_skip_execution && running_setuid == 0;

  if (command_execution_string) {
    bind_args(argv, arg_index, argc, 0);
    startup_state = STARTUP_STRING;
    if (debugger_allowed)
      start_debugger();
    executing = 1;
    run_one_command(command_execution_string);
    exit_shell(last_command_exit_value);
  }

  if (arg_index != argc && read_from_stdin == 0) {
    open_shell_script(argv[arg_index]);
    arg_index++;
  } else if (interactive == 0) {
    default_buffered_input = fileno(stdin);
  }

  set_yosk_input();
  bind_args(argv, arg_index, argc, 1);

  if (debugger_allowed && dollar_vars[1])
    start_debugger();

  if (interactive_shell) {
    reset_mail_timer();
    init_mail_dates();
    yosk_initialize_history();
    if (shell_initialized == 0 && history_lines_this_session == 0)
      load_history();
    get_tty_state();
  }

  shell_initialized = 1;
  reader_loop();
  exit_shell(last_command_exit_value);
}

// The argument and environment vectors of a restart.
struct restart_vectors {
  std::vector<std::string> args, envs;
  std::vector<char *> argv, envp;
};

char **c_vector(std::vector<std::string> &strings, std::vector<char *> &pointers) {
  pointers.clear();
  for (std::string &s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers.data();
}

} // namespace

extern "C" int __real___cxa_atexit(void (*function)(void *), void *argument, void *dso);

// The program's static objects are left as they are when the process ends. Each one with a
// destructor registers it as it is made, over a hundred of them in every start, and the
// destructors only give memory back, which the end of the process does anyway: running them
// cost every shell that exits some ten thousand instructions, and the list of them a page. The
// link sends the program's registrations here (CMakeLists.txt) and they are dropped. Work that
// must happen when the shell leaves belongs in exit_shell, never in a static object's destructor.
extern "C" int __wrap___cxa_atexit(void (*)(void *), void *, void *) { return 0; }

// An atexit handler is the program's own exit work rather than a static object's destructor: it
// goes to the C library, which runs it in every process that exits.
extern "C" int __wrap_atexit(void (*function)()) {
  return __real___cxa_atexit(reinterpret_cast<void (*)(void *)>(function), nullptr, nullptr);
}

int main(int argc, char **argv, char **env) {
  try {
    xtrace_init();
    check_dev_tty();
    set_default_locale();
    running_setuid = uidget();
    if (environment_asks_posix(env))
      posixly_correct = 1;
  } catch (const top_level_unwind &) {
    std::exit(2);
  }

  for (;;) {
    try {
      run_shell(argc, argv, env);
    } catch (const subshell_restart &) {
      // A script without an interpreter line runs in this process, from the top. Its vectors
      // are kept for the rest of the process, and made only by a restart.
      static restart_vectors restart_storage;
      restart_storage.args = subshell_argv;
      restart_storage.envs = subshell_envp;
      argc = static_cast<int>(restart_storage.args.size());
      argv = c_vector(restart_storage.args, restart_storage.argv);
      env = c_vector(restart_storage.envs, restart_storage.envp);
      sourced_env = 0;
    } catch (const top_level_unwind &) {
      exit_shell(last_command_exit_value);
    }
  }
}
