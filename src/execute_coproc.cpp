// Coprocesses: a command run asynchronously with two pipes to the shell, published in the array
// NAME (the end to read from, the end to write to) and in NAME_PID, and forgotten once reaped.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "arrayfunc.h"
#include "error.h"
#include "execute_cmd.h"
#include "execute_internal.h"
#include "general.h"
#include "jobs.h"
#include "lib/sh/itos.h"
#include "print_cmd.h"
#include "subst.h"
#include "trap.h"
#include "variables.h"

// The shell's one coprocess; pid -1 when there is none.
coproc sh_coproc;

namespace {

void set_close_on_exec(int fd) {
  int flags = fcntl(fd, F_GETFD);
  if (flags >= 0)
    fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// NAME[0] and NAME[1]. An associative NAME gets the keys "0" and "1", which is what
// ${NAME[0]} and ${NAME[1]} look up in it.
void bind_coproc_fd(const std::string &name, int index, int fd) {
  std::string value = itos(fd);
  shell_variable *v = find_variable(name);
  if (v && assoc_p(v) && !readonly_p(v) && !noassign_p(v))
    bind_assoc_variable(v, name, itos(index), value, 0);
  else
    bind_array_variable(name, index, value, 0);
}

} // namespace

void coproc_init(coproc *cp) {
  cp->name.reset();
  cp->pid = -1;
  cp->read_fd = cp->write_fd = -1;
  cp->flags = 0;
  cp->status = 0;
}

coproc *coproc_alloc(std::string_view name, pid_t pid) {
  coproc_init(&sh_coproc);
  sh_coproc.name = std::string(name);
  sh_coproc.pid = pid;
  return &sh_coproc;
}

void coproc_dispose(coproc *cp) {
  if (cp == nullptr)
    return;
  sigchld_blocked blocked;
  coproc_unsetvars(cp);
  coproc_close(cp);
  coproc_init(cp);
}

void coproc_flush() { coproc_dispose(&sh_coproc); }

void coproc_close(coproc *cp) {
  if (cp->read_fd >= 0) {
    close(cp->read_fd);
    cp->read_fd = -1;
  }
  if (cp->write_fd >= 0) {
    close(cp->write_fd);
    cp->write_fd = -1;
  }
}

void coproc_closeall() { coproc_close(&sh_coproc); }

void coproc_reap() {
  if (sh_coproc.flags & COPROC_DEAD)
    coproc_dispose(&sh_coproc);
}

coproc *getcoprocbypid(pid_t pid) { return pid == sh_coproc.pid ? &sh_coproc : nullptr; }

void coproc_pidchk(pid_t pid, int status) {
  // A coprocess that was only stopped or continued lives on.
  if (!WIFEXITED(status) && !WIFSIGNALED(status))
    return;
  if (coproc *cp = getcoprocbypid(pid)) {
    cp->status = status;
    cp->flags |= COPROC_DEAD;
  }
}

void coproc_checkfd(coproc *cp, int fd) {
  bool update = false;
  if (cp->read_fd == fd) {
    cp->read_fd = -1;
    update = true;
  }
  if (cp->write_fd == fd) {
    cp->write_fd = -1;
    update = true;
  }
  if (update)
    coproc_setvars(cp);
}

void coproc_fdchk(int fd) {
  if (fd >= 0)
    coproc_checkfd(&sh_coproc, fd);
}

void coproc_setvars(coproc *cp) {
  if (!cp->name)
    return;
  const std::string &name = *cp->name;
  shell_variable *v = find_variable(name);
  if (v == nullptr)
    make_new_array_variable(name);
  else if (!array_p(v) && !assoc_p(v) && !readonly_p(v) && !noassign_p(v))
    convert_var_to_array(v);
  bind_coproc_fd(name, 0, cp->read_fd);
  bind_coproc_fd(name, 1, cp->write_fd);
  bind_variable(name + "_PID", itos(cp->pid), 0);
}

void coproc_unsetvars(coproc *cp) {
  if (!cp->name)
    return;
  unbind_variable(*cp->name + "_PID");
  unbind_variable(*cp->name);
}

int execute_coproc(command *c, int pipe_in, int pipe_out, fd_bitmap *fds_to_close) {
  bool invert = (c->flags & CF_INVERT_STATUS) != 0;
  std::string name = c->value.Coproc->name;
  // The name must be one the array and NAME_PID can be reached by.
  if (!legal_identifier(name)) {
    internal_error("`%s': not a valid identifier", name.c_str());
    close_pipes(pipe_in, pipe_out);
    return invert ? 0 : 1;
  }

  // The record keeps one coprocess: a new one takes it over. The old one's descriptors stay
  // open in the shell, but the new coprocess's child still closes them through the record, so
  // that the old coprocess can see the end of its input.
  if (sh_coproc.pid != -1)
    internal_warning("execute_coproc: coproc [%d:%s] still exists", static_cast<int>(sh_coproc.pid),
                     sh_coproc.name ? sh_coproc.name->c_str() : "");

  std::string text = make_command_string(c);

  // from_coproc carries the coprocess's output to the shell, to_coproc the shell's writes to it.
  int from_coproc[2] = {-1, -1};
  int to_coproc[2] = {-1, -1};
  if (sh_openpipe(from_coproc) < 0 || sh_openpipe(to_coproc) < 0) {
    int e = errno;
    sh_closepipe(from_coproc);
    errno = e;
    sys_error("cannot make pipe for coprocess");
    close_pipes(pipe_in, pipe_out);
    return invert ? 0 : 1;
  }

  {
    sigchld_blocked blocked;
    pid_t pid;
    try {
      pid = fork_child(std::move(text), 1);
    } catch (top_level_unwind &) {
      // A failed fork abandons the command: no pipe stays open in the shell.
      sh_closepipe(from_coproc);
      sh_closepipe(to_coproc);
      throw;
    }
    if (pid == 0) {
      // make_child has given the child the top level's signal mask already.
      run_in_child([&] {
        close(from_coproc[0]);
        close(to_coproc[1]);
        int status = execute_in_subshell(c, 1, to_coproc[0], from_coproc[1], fds_to_close);
        std::fflush(stdout);
        std::fflush(stderr);
        return status;
      });
    }
    close(from_coproc[1]);
    close(to_coproc[0]);
    coproc *cp = coproc_alloc(name, pid);
    cp->read_fd = from_coproc[0];
    cp->write_fd = to_coproc[1];
    set_close_on_exec(cp->read_fd);
    set_close_on_exec(cp->write_fd);
    coproc_setvars(cp);
  }

  close_pipes(pipe_in, pipe_out);
  if (variable_context == 0)
    unlink_fifo_list();
  stop_pipeline(1, nullptr);
  if (interactive)
    describe_pid(sh_coproc.pid);
  run_pending_traps();
  return invert ? 1 : 0;
}
