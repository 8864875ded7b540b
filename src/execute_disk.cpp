// Programs: finding the file, forking (unless the command may replace this process), setting the
// child up and executing it; turning an exec failure into a message and a status, and running a
// text file without "#!" as a script in the same process.
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "alias.h"
#include "builtins/common.h"
#include "builtins/evalstring.h"
#include "builtins/set.h"
#include "builtins/shopt.h"
#include "copy_cmd.h"
#include "error.h"
#include "execute_cmd.h"
#include "execute_internal.h"
#include "findcmd.h"
#include "flags.h"
#include "general.h"
#include "jobs.h"
#include "lib/sh/strtrans.h"
#include "lib/sh/strvec.h"
#include "make_cmd.h"
#include "quit.h"
#include "read_ahead.h"
#include "redir.h"
#include "shell.h"
#include "sig.h"
#include "subst.h"
#include "trap.h"
#include "unwind_prot.h"
#include "variables.h"
#include "yoskhist.h"

namespace {

// How much of a file is read to tell a script from a binary and to find its interpreter.
constexpr int PROBE_SIZE = 80;

// The first bytes of the file, NUL-terminated; the count read, -1 when it cannot be read.
int read_probe(const char *path, char *sample) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return -1;
  ssize_t n;
  do
    n = read(fd, sample, PROBE_SIZE);
  while (n < 0 && errno == EINTR);
  close(fd);
  if (n < 0)
    return -1;
  sample[n] = '\0';
  return static_cast<int>(n);
}

// Pointers into the strings for execve; the strings must outlive the vector.
std::vector<char *> c_vector(std::vector<std::string> &v) {
  std::vector<char *> out;
  out.reserve(v.size() + 1);
  for (std::string &s : v)
    out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

[[noreturn]] void command_not_found(word_list *words) {
  const std::string &name = words->word->text;
  if (shell_variable *hookf = find_function("command_not_found_handle")) {
    kill_current_pipeline();
    std::unique_ptr<word_list> wl = copy_word_list(words);
    wl = make_word_list(make_word("command_not_found_handle"), std::move(wl));
    sh_exit(execute_shell_function(hookf, wl.get()));
  }
  std::optional<std::string> shown;
  if (ansic_shouldquote(name))
    shown = ansic_quote(name, 0);
  internal_error("%s: command not found", shown ? shown->c_str() : name.c_str());
  sh_exit(127);
}

// A redirection target that expands to itself and names no connection.
bool literal_file_name(const word_desc *word) {
  if (!word || word->text.empty())
    return false;
  const std::string &t = word->text;
  if (special_filename(t) >= 0)
    return false;
  for (char c : t)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '.' && c != '_' &&
        c != '-' && c != ',')
      return false;
  return true;
}

// The command's redirections as a spawned child makes them, when each is a file of a literal
// name or a copy between standard descriptors onto one of the three, and the shell would check
// nothing else about them; false otherwise.
bool spawn_redirections(const redirect *list, std::vector<spawn_redirect> &out) {
  if (restricted)
    return false;
  for (const redirect *r = list; r; r = r->next.get()) {
    int ri = r->instruction;
    int fd = r->source.dest;
    if ((r->redir_flags & RF_VARNAME) || (r->open_flags & RDF_INTERNAL) || fd < 0 || fd > 2 ||
        fd == default_buffered_input)
      return false;
    spawn_redirect rd;
    rd.fd = fd;
    switch (ri) {
    case RI_OUTPUT:
    case RI_ERR_AND_OUT:
      if (noclobber)
        return false;
      [[fallthrough]];
    case RI_OUTPUT_FORCE:
    case RI_APPEND:
    case RI_APPEND_ERR_AND_OUT:
    case RI_INPUT:
      if (!literal_file_name(r->target.filename.get()))
        return false;
      rd.path = r->target.filename->text.c_str();
      rd.open_flags = r->open_flags;
      rd.err_too = ri == RI_ERR_AND_OUT || ri == RI_APPEND_ERR_AND_OUT;
      break;
    case RI_DUP_INPUT:
    case RI_DUP_OUTPUT:
      if (r->target.dest < 0 || r->target.dest > 2)
        return false;
      rd.from_fd = r->target.dest;
      break;
    default:
      return false;
    }
    out.push_back(rd);
  }
  return true;
}

// Runs the program in a child that does not copy the shell, when nothing the child does before
// its exec needs the shell's own code; -1 when it must be forked.
pid_t spawn_program(const std::string &path, word_list *words, const redirect *redirects,
                    std::string &command_line, int pipe_in, int pipe_out, int async,
                    bool stdin_null, const fd_bitmap *fds_to_close) {
  std::vector<spawn_redirect> redirections;
  if (!can_spawn_child() || !spawn_redirections(redirects, redirections))
    return -1;
  string_vector args = strvec_from_word_list(words, 0, 0, nullptr);
  std::vector<char *> argv = c_vector(args);
  spawn_request request;
  request.path = path.c_str();
  request.argv = argv.data();
  request.envp = export_env;
  request.stdin_null = stdin_null;
  if (fds_to_close) {
    request.close_marks = fds_to_close->marks.data();
    request.close_count = fds_to_close->size;
  }
  request.pipe_in = pipe_in;
  request.pipe_out = pipe_out;
  request.redirects = redirections.data();
  request.redirect_count = static_cast<int>(redirections.size());
  pid_t pid = spawn_child(command_line, async, request);
  if (pid > 0)
    executor_fork_count++;
  return pid;
}

} // namespace

void setup_async_signals() {
  if (job_control)
    return;
  get_original_signal(SIGINT);
  set_signal_handler(SIGINT, SIG_IGN);
  get_original_signal(SIGQUIT);
  set_signal_handler(SIGQUIT, SIG_IGN);
  // For good, as if ignored on entry: the handlers a subshell installs later and the programs
  // it runs keep them ignored.
  set_signal_hard_ignored(SIGINT);
  set_signal_hard_ignored(SIGQUIT);
}

int execute_disk_command(word_list *words, redirect *redirects, std::string command_line,
                         int pipe_in, int pipe_out, int async, fd_bitmap *fds_to_close,
                         int cmdflags) {
  bool nofork = (cmdflags & CF_NO_FORK) && pipe_in == -1 && pipe_out == -1;
  const std::string &pathname = words->word->text;

  if (restricted && pathname.find('/') != std::string::npos) {
    internal_error("%s: restricted: cannot specify `/' in command names", pathname.c_str());
    last_command_exit_value = 1;
    if (nofork)
      sh_exit(1);
    quit_check();
    close_pipes(pipe_in, pipe_out);
    return 1;
  }

  std::optional<std::string> command = search_for_command(pathname, SFC_REMEMBER);
  if (command) {
    maybe_make_export_env();
    put_command_name_into_env(*command);
  }

  pid_t pid = 0;
  if (!nofork) {
    bool stdin_null =
        async && (cmdflags & CF_STDIN_NULL) && pipe_in == -1 && stdin_redirects(redirects) == 0;
    pid = command ? spawn_program(*command, words, redirects, command_line, pipe_in, pipe_out,
                                  async, stdin_null, fds_to_close)
                  : -1;
    if (pid < 0)
      pid = fork_child(std::move(command_line), async);
  }
  if (pid == 0) {
    run_in_child([&]() -> int {
      reset_terminating_signals();
      restore_original_signals();
      check_termsig();
      if (async) {
        if ((cmdflags & CF_STDIN_NULL) && pipe_in == -1 && stdin_redirects(redirects) == 0)
          async_redirect_stdin();
        setup_async_signals();
      }
      close_fd_bitmap(fds_to_close);
      do_piping(pipe_in, pipe_out);
      int old_interactive = interactive;
      if (async)
        interactive = 0;
      subshell_environment = SUBENV_FORKED;
      if (redirects && do_redirections(redirects, RDF_ACTIVE) != 0) {
        unlink_fifo_list();
        return 1;
      }
      if (async)
        interactive = old_interactive;
      if (!command)
        command_not_found(words);
      check_termsig();
      string_vector args = strvec_from_word_list(words, 0, 0, nullptr);
      std::vector<char *> argv = c_vector(args);
      return shell_execve(command->c_str(), argv.data(), export_env);
    });
  }
  quit_check();
  close_pipes(pipe_in, pipe_out);
  if (variable_context == 0)
    unlink_fifo_list();
  return pid < 0 ? 1 : 0;
}

std::string getinterp(const char *sample, int sample_len, int *endp) {
  int i = 2;
  while (i < sample_len && (sample[i] == ' ' || sample[i] == '\t'))
    i++;
  int start = i;
  while (i < sample_len && sample[i] != ' ' && sample[i] != '\t' && sample[i] != '\n' &&
         sample[i] != '\0')
    i++;
  if (endp)
    *endp = i;
  return std::string(sample + start, static_cast<std::size_t>(i - start));
}

int shell_execve(const char *command, char **args, char **env) {
  read_ahead_sync();
  execve(command, args, env);
  int i = errno;
  check_termsig();

  char sample[PROBE_SIZE + 1];
  if (i != ENOEXEC) {
    if (file_isdir(command)) {
      internal_error("%s: %s", command, std::strerror(EISDIR));
    } else if (!executable_file(command) || i == E2BIG || i == ENOMEM) {
      errno = i;
      file_error(command);
    } else {
      // The kernel refused an executable: an interpreter named after #! that cannot be run.
      int n = read_probe(command, sample);
      if (n > 2 && sample[0] == '#' && sample[1] == '!') {
        std::string interp = getinterp(sample, n, nullptr);
        if (!interp.empty() && interp.back() == '\r') {
          interp.pop_back();
          interp += "^M";
        }
        errno = i;
        sys_error("%s: %s: bad interpreter", command, interp.c_str());
        return 126;
      }
      errno = i;
      file_error(command);
    }
    return i == ENOENT ? 127 : 126;
  }

  int n = read_probe(command, sample);
  if (n == 0)
    return 0;
  if (n > 0 && check_binary_file(sample, n)) {
    internal_error("%s: cannot execute binary file: %s", command, std::strerror(ENOEXEC));
    return 126;
  }

  // A text file without an interpreter line runs as a script in this process.
  initialize_subshell();
  set_sigint_handler();
  std::vector<std::string> new_argv;
  const char *name = shell_name ? shell_name : "yosk";
  new_argv.emplace_back(name[0] == '-' ? name + 1 : name);
  new_argv.emplace_back(command);
  for (char **a = args && *args ? args + 1 : args; a && *a; a++)
    new_argv.emplace_back(*a);
  std::vector<std::string> new_env;
  for (char **e = env; e && *e; e++)
    new_env.emplace_back(*e);
  currently_executing_command = nullptr;
  subshell_argc = static_cast<int>(new_argv.size());
  subshell_argv = std::move(new_argv);
  subshell_envp = std::move(new_env);
  unbind_args();
  throw subshell_restart{};
}

void initialize_subshell() {
  if (interactive_shell)
    inherited_interactive_signals = 1;
  delete_all_aliases();
  history_lines_this_session = 0;
  without_job_control();
  set_sigchld_handler();
  init_job_stats();
  reset_shell_flags();
  reset_shell_options();
  reset_shopt_options();
  if (shell_variables && (shell_variables->flags & CTX_BUILTIN_ENV))
    pop_scope(0);
  clear_unwind_protect_list(0);
  variable_context = 0;
  return_catch_flag = 0;
  returning = 0;
  funcnest = 0;
  executing_list = 0;
  parse_and_execute_level = 0;
  if (!interactive_shell)
    unset_yosk_input(0);
}
