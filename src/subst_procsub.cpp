// Process substitution: <( ) and >( ) run a command in a child connected to the shell by a
// pipe, named through /dev/fd.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "builtins/evalstring.h"
#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "general.h"
#include "input.h"
#include "jobs.h"
#include "shell.h"
#include "sig.h"
#include "subst.h"
#include "trap.h"
#include "variables.h"

// One entry per descriptor number: 1 when it is the shell's end of a process substitution.
std::vector<char> dev_fd_list;
// Number of entries of dev_fd_list.
int totfds = 0;
// Number of entries of dev_fd_list that are set.
int nfds = 0;

namespace {

// The parent's end is kept below this descriptor.
constexpr int procsub_high_fd = 64;

// The child's side: runs the text with its end of the pipe as standard input or output and
// never returns.
[[noreturn]] void procsub_child(std::string text, int parent_fd, int child_fd, int open_for_read,
                                const std::string &pathname) {
  subst_child([&] {
    set_sigint_handler();
    set_job_control(0);
    const int target = open_for_read ? 0 : 1;
    if (dup2(child_fd, target) < 0) {
      sys_error("cannot duplicate named pipe %s as fd %d", pathname.c_str(), target);
      std::fflush(stderr);
      _exit(127);
    }
    if (child_fd != target)
      close(child_fd);
    if (current_fds_to_close) {
      close_fd_bitmap(current_fds_to_close);
      current_fds_to_close = nullptr;
    }
    close(parent_fd);
    if (parent_fd >= 0 && parent_fd < totfds && dev_fd_list[parent_fd]) {
      dev_fd_list[parent_fd] = 0;
      nfds--;
    }
    expanding_redir = 0;
    return run_subst_text(std::move(text), "process substitution",
                          PE_NONINTERACTIVE | PE_NO_HISTORY);
  });
}

} // namespace

void add_fifo_list(int fd) {
  if (fd < 0)
    return;
  if (dev_fd_list.empty() || fd >= totfds) {
    int ofds = totfds;
    int size = getdtablesize();
    if (size < 0 || size > 256)
      size = 256;
    if (fd >= size)
      size = fd + 2;
    totfds = std::max(size, ofds);
    dev_fd_list.resize(static_cast<std::size_t>(totfds), 0);
  }
  dev_fd_list[fd] = 1;
  nfds++;
}

std::string make_dev_fd_filename(int fd) {
  add_fifo_list(fd);
  return "/dev/fd/" + std::to_string(fd);
}

void unlink_fifo(int fd) {
  if (fd >= 0 && fd < totfds && dev_fd_list[fd]) {
    close(fd);
    dev_fd_list[fd] = 0;
    nfds--;
  }
}

void unlink_fifo_list() {
  if (nfds == 0)
    return;
  for (int i = 0; nfds && i < totfds; i++)
    unlink_fifo(i);
  nfds = 0;
}

std::vector<char> copy_fifo_list(int *sizep) {
  if (nfds == 0 || totfds == 0) {
    if (sizep)
      *sizep = 0;
    return {};
  }
  if (sizep)
    *sizep = totfds;
  return dev_fd_list;
}

void close_new_fifos(const std::vector<char> &list, int lsize) {
  if (list.empty()) {
    unlink_fifo_list();
    return;
  }
  for (int i = 0; i < lsize && i < totfds; i++)
    if (list[i] == 0 && dev_fd_list[i])
      unlink_fifo(i);
  for (int i = lsize; i < totfds; i++)
    unlink_fifo(i);
}

int num_fifos() { return nfds; }

int fifos_pending() { return 0; }

std::optional<std::string> process_substitute(std::string_view string, int open_for_read_in_child) {
  if (string.empty())
    return std::nullopt;
  int fildes[2];
  if (pipe(fildes) < 0) {
    sys_error("cannot make pipe for process substitution");
    return std::nullopt;
  }
  int parent_fd = fildes[open_for_read_in_child ? 1 : 0];
  const int child_fd = fildes[open_for_read_in_child ? 0 : 1];
  parent_fd = move_to_high_fd(parent_fd, 1, procsub_high_fd);
  std::string pathname = make_dev_fd_filename(parent_fd);

  const pid_t old_pid = last_made_pid;
  const pid_t old_pipeline_pgrp = pipeline_pgrp;
  pipeline_pgrp = shell_pgrp;
  save_pipeline(1);
  // Found once in the shell, the stack's limit is not looked up again by each child's evaluator.
  stack_nearly_exhausted();
  const pid_t pid = make_child(std::nullopt, 1);
  if (pid == 0) {
    reset_terminating_signals();
    free_pushed_string_input();
    restore_original_signals();
    setup_async_signals();
    subshell_environment |= SUBENV_COMSUB | SUBENV_PROCSUB;
  }
  set_sigchld_handler();
  stop_making_children();
  pipeline_pgrp = old_pipeline_pgrp;

  if (pid < 0) {
    sys_error("cannot make child for process substitution");
    close(parent_fd);
    close(child_fd);
    if (parent_fd < totfds && dev_fd_list[parent_fd]) {
      dev_fd_list[parent_fd] = 0;
      nfds--;
    }
    restore_pipeline(1);
    last_made_pid = old_pid;
    return std::nullopt;
  }
  if (pid == 0)
    procsub_child(std::string(string), parent_fd, child_fd, open_for_read_in_child, pathname);

  restore_pipeline(1);
  last_made_pid = old_pid;
  close(child_fd);
  return pathname;
}
