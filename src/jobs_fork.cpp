// Creating processes: the one fork of the shell, which records the child in the pipeline being
// built and gives it a clean signal state; the terminal's attributes and process group.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "error.h"
#include "execute_cmd.h"
#include "input.h"
#include "jobs.h"
#include "lib/sh/shtty.h"
#include "quit.h"
#include "read_ahead.h"
#include "shell.h"
#include "sig.h"
#include "trap.h"

namespace {

// A fork that fails with EAGAIN is retried while the delay stays below this many seconds.
constexpr unsigned FORKSLEEP_MAX = 16;
// The status of a command whose process could not be created.
constexpr int EX_NOEXEC = 126;

// Puts a signal mask back when it goes out of scope, unless dismissed first.
class [[nodiscard]] mask_restorer {
public:
  explicit mask_restorer(const sigset_t &mask) noexcept : mask_(mask) {}
  ~mask_restorer() {
    if (armed_)
      sigprocmask(SIG_SETMASK, &mask_, nullptr);
  }
  mask_restorer(const mask_restorer &) = delete;
  mask_restorer &operator=(const mask_restorer &) = delete;
  void dismiss() noexcept { armed_ = false; }

private:
  sigset_t mask_;
  bool armed_ = true;
};

int tty_descriptor() { return shell_tty != -1 ? shell_tty : fileno(stderr); }

// The child's side of make_child: its process group and signal state.
void initialize_child(int async_p) {
  unset_yosk_input(0);
  sigprocmask(SIG_SETMASK, &top_level_mask, nullptr);
  // Counts of the parent's SIGCHLDs mean nothing here.
  sigchld = 0;

  if (job_control) {
    pid_t mypid = getpid();
    if (pipeline_pgrp == 0)
      pipeline_pgrp = mypid;
    if (pipeline_pgrp == shell_pgrp)
      ignore_tty_job_signals();
    else
      default_tty_job_signals();
    if (setpgid(mypid, pipeline_pgrp) < 0)
      sys_error("child setpgid (%ld to %ld)", static_cast<long>(mypid),
                static_cast<long>(pipeline_pgrp));
    if (async_p == 0 && pipeline_pgrp != shell_pgrp && (subshell_environment & SUBENV_ASYNC) == 0)
      give_terminal_to(pipeline_pgrp, 0);
  } else {
    if (pipeline_pgrp == 0)
      pipeline_pgrp = shell_pgrp;
    default_tty_job_signals();
  }
}

// The shell's dispositions of the terminal stop signals, looked up once, so that a child
// without job control finds them known and installs the defaults only where they are not.
void learn_tty_job_signals() {
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU})
    signal_disposition_is(sig, SIG_DFL);
}

// Before every fork: the pipeline, the output the child must not write a second time, and the
// script's input position.
void prepare_fork(int async_p) {
  making_children();

  // Whatever the parent has buffered would otherwise be written a second time by the child.
  flush_pending_output(stdout);
  flush_pending_output(stderr);

  // The child must read the script's input from the byte after the command that started it.
  if (default_buffered_input != -1 && (async_p == 0 || default_buffered_input > 0))
    sync_buffered_stream(default_buffered_input);
  read_ahead_fork();
  if (job_control == 0)
    learn_tty_job_signals();

  sigterm_received = 0;
}

// The parent's record of a new child.
void record_child(pid_t pid, std::optional<std::string> command, int async_p) {
  if (job_control) {
    if (pipeline_pgrp == 0)
      pipeline_pgrp = pid;
    // Both sides set the group, whichever runs first; the child reports a failure.
    setpgid(pid, pipeline_pgrp);
  } else if (pipeline_pgrp == 0) {
    pipeline_pgrp = shell_pgrp;
  }

  add_process(std::move(command), pid);
  if (async_p)
    last_asynchronous_pid = pid;
  // The pid is new: no stale record of it may answer for it.
  delete_old_job(pid);
  bgp_delete(pid);

  last_made_pid = pid;
  js.total_forked++;
  js.living_children++;
}

// What the spawned child reads, and the error it leaves for the parent when it cannot exec.
struct spawn_args {
  const spawn_request *request;
  // The dispositions the program must start with that differ from the shell's.
  struct disposition {
    int sig;
    sig_handler_t handler;
  } dispositions[5];
  int disposition_count;
  int buffered_input;
  volatile int error;
};

void set_disposition(int sig, sig_handler_t handler) {
  struct sigaction act {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  sigaction(sig, &act, nullptr);
}

// Opens a redirection's file in a spawned child: only a regular file or /dev/null, since opening
// anything else may wait for another process that the waiting parent would never start.
int spawn_open(const spawn_redirect &rd) {
  struct stat st;
  if (stat(rd.path, &st) == 0 && !S_ISREG(st.st_mode) && std::strcmp(rd.path, "/dev/null") != 0)
    return -1;
  int fd = open(rd.path, rd.open_flags | O_NONBLOCK, 0666);
  if (fd < 0)
    return -1;
  // The name may have changed since the stat.
  if (fstat(fd, &st) < 0 || (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) ||
      fcntl(fd, F_SETFL, rd.open_flags & O_APPEND) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The spawned child: the system calls a forked child makes before exec, in its order, on memory
// it shares with the parent and so never writes (except the error). All signals are blocked on
// entry; the program gets the top-level mask.
__attribute__((no_sanitize_address)) int spawn_child_main(void *argp) {
  auto *args = static_cast<spawn_args *>(argp);
  const spawn_request &r = *args->request;
  auto fail = [args] {
    args->error = errno ? errno : EINVAL;
    _exit(127);
  };
  if (args->buffered_input > 0)
    close(args->buffered_input);
  for (int i = 0; i < args->disposition_count; i++)
    set_disposition(args->dispositions[i].sig, args->dispositions[i].handler);
  if (r.stdin_null) {
    int fd = open("/dev/null", O_RDONLY);
    if (fd < 0)
      fail();
    if (fd > 0) {
      dup2(fd, 0);
      close(fd);
    }
  }
  for (int i = 0; i < r.close_count; i++)
    if (r.close_marks[i])
      close(i);
  if (r.pipe_in != -1) {
    if (dup2(r.pipe_in, 0) < 0)
      fail();
    if (r.pipe_in > 0)
      close(r.pipe_in);
  }
  if (r.pipe_out != -1 && r.pipe_out != 1) {
    if (dup2(r.pipe_out, 1) < 0)
      fail();
    close(r.pipe_out);
  }
  for (int i = 0; i < r.redirect_count; i++) {
    const spawn_redirect &rd = r.redirects[i];
    if (!rd.path) {
      if (rd.from_fd != rd.fd && dup2(rd.from_fd, rd.fd) < 0)
        fail();
      continue;
    }
    int fd = spawn_open(rd);
    if (fd < 0)
      fail();
    if (fd != rd.fd) {
      if (dup2(fd, rd.fd) < 0)
        fail();
      close(fd);
    }
    if (rd.err_too && dup2(1, 2) < 0)
      fail();
  }
  sigprocmask(SIG_SETMASK, &top_level_mask, nullptr);
  execve(r.path, r.argv, r.envp);
  fail();
  return 127;
}

} // namespace

struct termios shell_tty_info;
int inherited_interactive_signals = 0;

pid_t make_child(std::optional<std::string> command, int async_p) {
  sigset_t set, oset;
  sigemptyset(&set);
  sigaddset(&set, SIGCHLD);
  sigaddset(&set, SIGINT);
  sigemptyset(&oset);
  sigprocmask(SIG_BLOCK, &set, &oset);
  mask_restorer restore(oset);

  prepare_fork(async_p);
  pid_t pid;
  unsigned forksleep = 1;
  while ((pid = fork()) < 0 && errno == EAGAIN && forksleep < FORKSLEEP_MAX) {
    int e = errno;
    waitchld(-1, 0);
    errno = e;
    sys_error("fork: retry");
    sigterm_received = 0;
    if (sleep(forksleep) != 0) {
      errno = e;
      break;
    }
    forksleep <<= 1;
  }

  if (pid != 0)
    sigterm_received = 0;

  if (pid < 0) {
    sys_error("fork");
    terminate_current_pipeline();
    kill_current_pipeline();
    last_command_exit_value = EX_NOEXEC;
    // It returns only while further interrupts are pending; no pid may come back from here.
    for (;;)
      throw_to_top_level();
  }

  if (pid == 0) {
    restore.dismiss();
    initialize_child(async_p);
    return 0;
  }

  record_child(pid, std::move(command), async_p);
  return pid;
}

bool can_spawn_child() {
  return job_control == 0 && interactive_shell == 0 && inherited_interactive_signals == 0 &&
         terminating_signal == 0 && any_signals_trapped() == -1;
}

pid_t spawn_child(std::optional<std::string> &command, int async_p, const spawn_request &request) {
  sigset_t all, oset;
  sigfillset(&all);
  sigemptyset(&oset);
  sigprocmask(SIG_BLOCK, &all, &oset);
  mask_restorer restore(oset);

  prepare_fork(async_p);
  // A forked child puts back the inherited SIGINT and SIGQUIT, which a non-interactive shell
  // knows by their being ignored for good; a background one ignores both.
  auto inherited = [](int sig) { return signal_is_hard_ignored(sig) ? SIG_IGN : SIG_DFL; };
  spawn_args args{&request, {}, 0, default_buffered_input, 0};
  // The terminal stop signals go back to their defaults, as in a forked child without job
  // control.
  const spawn_args::disposition wanted[] = {
      {SIGTSTP, SIG_DFL},
      {SIGTTIN, SIG_DFL},
      {SIGTTOU, SIG_DFL},
      {SIGINT, async_p ? SIG_IGN : inherited(SIGINT)},
      {SIGQUIT, async_p ? SIG_IGN : inherited(SIGQUIT)},
  };
  for (const spawn_args::disposition &d : wanted)
    if (!signal_disposition_is(d.sig, d.handler))
      args.dispositions[args.disposition_count++] = d;
  // The child's stack: the parent waits until the exec, so it may lend part of its own.
  alignas(16) char stack[16384];
  pid_t pid =
      clone(spawn_child_main, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &args);
  sigterm_received = 0;
  if (pid < 0)
    return -1;
  if (args.error != 0) {
    // Nothing happened that the forked child will not do again and report.
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
      ;
    return -1;
  }
  record_child(pid, std::move(command), async_p);
  return pid;
}

void ignore_tty_job_signals() {
  set_signal_handler(SIGTSTP, SIG_IGN);
  set_signal_handler(SIGTTIN, SIG_IGN);
  set_signal_handler(SIGTTOU, SIG_IGN);
}

void default_tty_job_signals() {
  set_signal_handler(SIGTSTP, SIG_DFL);
  set_signal_handler(SIGTTIN, SIG_DFL);
  set_signal_handler(SIGTTOU, SIG_DFL);
}

int get_tty_state() {
  int tty = tty_descriptor();
  if (tty != -1 && tcgetattr(tty, &shell_tty_info) < 0)
    return -1;
  if (tty != -1 && check_window_size)
    get_new_window_size(0, nullptr, nullptr);
  return 0;
}

int set_tty_state() {
  int tty = tty_descriptor();
  if (tty != -1 && tcsetattr(tty, TCSADRAIN, &shell_tty_info) < 0) {
    if (interactive)
      sys_error("[%ld: %d (%d)] tcsetattr", static_cast<long>(getpid()), shell_level, tty);
    return -1;
  }
  return 0;
}

int give_terminal_to(pid_t pgrp, int force) {
  if (job_control == 0 && force == 0)
    return 0;
  sigset_t set, oset;
  sigemptyset(&set);
  sigaddset(&set, SIGTTOU);
  sigaddset(&set, SIGTTIN);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCHLD);
  sigemptyset(&oset);
  sigprocmask(SIG_BLOCK, &set, &oset);
  int r = 0, e = 0;
  if (tcsetpgrp(shell_tty, pgrp) < 0) {
    r = -1;
    e = errno;
  } else {
    terminal_pgrp = pgrp;
  }
  sigprocmask(SIG_SETMASK, &oset, nullptr);
  if (r == -1)
    errno = e;
  return r;
}

int maybe_give_terminal_to(pid_t opgrp, pid_t npgrp, int flags) {
  pid_t tpgrp = tcgetpgrp(shell_tty);
  if (tpgrp < 0 && errno == ENOTTY)
    return -1;
  if (tpgrp == npgrp) {
    terminal_pgrp = npgrp;
    return 0;
  }
  if (tpgrp != opgrp)
    return -1;
  return give_terminal_to(npgrp, flags);
}

// The C library functions that forked children call and a shell that only runs builtins calls
// late or never: writing and checking standard output, comparing names, leaving. Called through
// the procedure linkage table, each is looked up at its first call, so every child would look it
// up again in its copy of the table, at some ten page faults (the dynamic loader's code, the
// library's symbol tables, the table's page). The link (CMakeLists.txt) sends every call of them
// here instead, and these reach the library through the global offset table, which the loader
// fills when the program starts.
extern "C" {
[[noreturn]] void __real__exit(int status) __attribute__((noplt));
[[noreturn]] void __real_exit(int status) __attribute__((noplt));
int __real_fflush(FILE *stream) __attribute__((noplt));
std::size_t __real_fwrite(const void *data, std::size_t size, std::size_t count, FILE *stream)
    __attribute__((noplt));
int __real_ferror(FILE *stream) __attribute__((noplt));
void __real_clearerr(FILE *stream) __attribute__((noplt));
int __real_putc(int c, FILE *stream) __attribute__((noplt));
int __real_strcmp(const char *a, const char *b) __attribute__((noplt));

[[noreturn]] void __wrap__exit(int status) { __real__exit(status); }
[[noreturn]] void __wrap_exit(int status) { __real_exit(status); }
int __wrap_fflush(FILE *stream) { return __real_fflush(stream); }
std::size_t __wrap_fwrite(const void *data, std::size_t size, std::size_t count, FILE *stream) {
  return __real_fwrite(data, size, count, stream);
}
int __wrap_ferror(FILE *stream) { return __real_ferror(stream); }
void __wrap_clearerr(FILE *stream) { __real_clearerr(stream); }
int __wrap_putc(int c, FILE *stream) { return __real_putc(c, stream); }
int __wrap_strcmp(const char *a, const char *b) { return __real_strcmp(a, b); }
}
