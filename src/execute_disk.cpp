// Programs: finding the file, forking (unless the command may replace this process), setting the
// child up and executing it; turning an exec failure into a message and a status, and running a
// text file without "#!" as a script in the same process.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "alias.h"
#include "builtins/builtins.h"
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
#include "parse/parse.h"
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

// Starts the program with these arguments and environment in a child that does not copy the
// shell, when nothing the child does before its exec needs the shell's own code (the caller has
// asked can_spawn_child); -1 when it must be forked.
pid_t spawn_program(const std::string &path, std::vector<std::string> &args, char **envp,
                    const redirect *redirects, std::optional<std::string> &command_line,
                    int pipe_in, int pipe_out, int async, bool stdin_null,
                    const fd_bitmap *fds_to_close) {
  std::vector<spawn_redirect> redirections;
  if (!spawn_redirections(redirects, redirections))
    return -1;
  std::vector<char *> argv = c_vector(args);
  spawn_request request;
  request.path = path.c_str();
  request.argv = argv.data();
  request.envp = envp;
  request.stdin_null = stdin_null;
  if (fds_to_close) {
    request.close_marks = fds_to_close->marks.data();
    request.close_count = fds_to_close->size;
  }
  request.pipe_in = pipe_in;
  request.pipe_out = pipe_out;
  request.redirects = redirections.data();
  request.redirect_count = static_cast<int>(redirections.size());
  return spawn_child(command_line, async, request);
}

// Whether an unquoted byte of a word is taken literally by every expansion, whatever the options
// (no expansion, quoting, pattern, brace or tilde character, and not in IFS).
bool literal_unquoted_byte(char c) {
  auto u = static_cast<unsigned char>(c);
  if (ifs_cmap[u])
    return false;
  if (u >= 0x80)
    return true;
  if (std::isalnum(u))
    return true;
  switch (c) {
  case '/':
  case '.':
  case '_':
  case '-':
  case ',':
  case ':':
  case '=':
  case '%':
  case '+':
  case '@':
  case '^':
    return true;
  default:
    return false;
  }
}

// What a word of this text gives a program when it holds only literal text and single or double
// quotes around literal text, so that expanding it would do nothing but remove the quotes; none
// for any other text.
std::optional<std::string> literal_text(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); i++) {
    char c = t[i];
    if (c == '\'' || c == '"') {
      std::size_t end = t.find(c, i + 1);
      if (end == std::string_view::npos)
        return std::nullopt;
      for (std::size_t j = i + 1; j < end; j++) {
        char q = t[j];
        if (q == quote_escape_char || q == quoted_null_char ||
            (c == '"' && (q == '$' || q == '`' || q == '\\')))
          return std::nullopt;
      }
      out.append(t.substr(i + 1, end - i - 1));
      i = end;
    } else if (literal_unquoted_byte(c)) {
      out.push_back(c);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::optional<std::string> literal_word_text(const word_desc &word) {
  if (word.flags & ~WF_QUOTED)
    return std::nullopt;
  return literal_text(word.text);
}

// The words of a command substitution's text when the parser would make it one simple command
// of literal words (see literal_text): no reserved word, assignment or alias in front, no
// operator, redirection or comment, one line. None otherwise.
std::optional<std::vector<std::string>> literal_command_words(std::string_view text) {
  if (expand_aliases)
    return std::nullopt;
  std::vector<std::string> words;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && blank(text[i]))
      i++;
    if (i == text.size())
      break;
    std::size_t start = i;
    while (i < text.size() && !blank(text[i])) {
      if (text[i] == '\'' || text[i] == '"') {
        std::size_t end = text.find(text[i], i + 1);
        if (end == std::string_view::npos)
          return std::nullopt;
        i = end;
      }
      i++;
    }
    std::string_view raw = text.substr(start, i - start);
    if (words.empty() && (find_reserved_word(raw) >= 0 || raw.find('=') != std::string_view::npos))
      return std::nullopt;
    std::optional<std::string> word = literal_text(raw);
    if (!word)
      return std::nullopt;
    words.push_back(std::move(*word));
  }
  if (words.empty())
    return std::nullopt;
  return words;
}

// The path of the program a forked child would run for these words, when they name neither a
// function nor a builtin; the search leaves the remembered locations alone.
std::optional<std::string> program_to_spawn(const std::vector<std::string> &args) {
  if (args.empty() || args[0].empty() || find_function(args[0]) || find_shell_builtin(args[0]))
    return std::nullopt;
  return search_for_command(args[0], SFC_LOOK_ONLY);
}

// Whether the shell is in a state where a child it forks would start a program just as a
// spawned one does: see can_spawn_child, and nothing the child would trace, refuse or close.
bool spawn_state() {
  return can_spawn_child() && !restricted && !echo_command_at_execute && sh_coproc.read_fd < 0 &&
         sh_coproc.write_fd < 0;
}

// The exported environment as it stands, with `_` set to the program's path, as the program
// receives it. The shell's own environment is left as it is, so a program started without a fork
// changes nothing in it, as one started by a forked child would not. The vector points into the
// exported environment: it is made just before the program starts.
class program_environment {
public:
  explicit program_environment(const std::string &path) : entry_("_=" + path) {
    env_.reserve(static_cast<std::size_t>(export_env_index) + 2);
    env_.assign(export_env, export_env + export_env_index);
    auto slot = std::find_if(env_.begin(), env_.end(),
                             [](const char *e) { return e[0] == '_' && e[1] == '='; });
    if (slot != env_.end())
      *slot = entry_.data();
    else
      env_.push_back(entry_.data());
    env_.push_back(nullptr);
  }
  program_environment(const program_environment &) = delete;
  program_environment &operator=(const program_environment &) = delete;
  char **get() { return env_.data(); }

private:
  std::string entry_;
  std::vector<char *> env_;
};

} // namespace

pid_t spawn_simple_command(simple_record *simple, int pipe_in, int pipe_out, int async,
                           fd_bitmap *fds_to_close) {
  // Everything a forked child would do before its exec must be done the same way here, without
  // a trace in this shell: no expansion with effects, no builtin or function.
  if (!spawn_state() || (simple->flags & CF_NO_EXPANSION))
    return -1;
  bool stdin_null =
      async && (simple->flags & CF_STDIN_NULL) && stdin_redirects(simple->redirects.get()) == 0;
  // The forked child reads /dev/null instead of the pipe; keep that to the fork.
  if (stdin_null && pipe_in != -1)
    return -1;
  std::vector<std::string> args;
  for (const word_list *w = simple->words.get(); w; w = w->next.get()) {
    std::optional<std::string> text = literal_word_text(*w->word);
    if (!text)
      return -1;
    args.push_back(std::move(*text));
  }
  std::optional<std::string> path = program_to_spawn(args);
  if (!path)
    return -1;
  maybe_make_export_env();
  program_environment env(*path);
  std::optional<std::string> command_line = the_printed_command_except_trap.value_or(std::string());
  pid_t pid = spawn_program(*path, args, env.get(), simple->redirects.get(), command_line, pipe_in,
                            pipe_out, async, stdin_null, fds_to_close);
  if (pid > 0)
    executor_fork_count++;
  return pid;
}

pid_t spawn_substitution_command(std::string_view text, int read_end, int write_end) {
  // The child would leave standard error alone when the pipe is there.
  if (read_end <= 2 || write_end <= 2 || (subshell_environment & SUBENV_ASYNC) || !spawn_state())
    return -1;
  std::optional<std::vector<std::string>> args = literal_command_words(text);
  if (!args)
    return -1;
  std::optional<std::string> path = program_to_spawn(*args);
  if (!path)
    return -1;
  maybe_make_export_env();
  program_environment env(*path);
  std::unique_ptr<fd_bitmap> close_read_end = new_fd_bitmap(read_end + 1);
  close_read_end->marks[static_cast<std::size_t>(read_end)] = 1;
  std::optional<std::string> no_job_text;
  return spawn_program(*path, *args, env.get(), nullptr, no_job_text, -1, write_end, 0, false,
                       close_read_end.get());
}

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
  if (command)
    maybe_make_export_env();

  pid_t pid = 0;
  if (!nofork) {
    bool stdin_null =
        async && (cmdflags & CF_STDIN_NULL) && pipe_in == -1 && stdin_redirects(redirects) == 0;
    std::optional<std::string> job_text(std::move(command_line));
    pid = -1;
    if (command && can_spawn_child()) {
      string_vector args = strvec_from_word_list(words, 0, 0, nullptr);
      program_environment env(*command);
      pid = spawn_program(*command, args, env.get(), redirects, job_text, pipe_in, pipe_out, async,
                          stdin_null, fds_to_close);
      if (pid > 0)
        executor_fork_count++;
    }
    if (pid < 0)
      pid = fork_child(std::move(*job_text), async);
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
      program_environment env(*command);
      return shell_execve(command->c_str(), argv.data(), env.get());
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
