// The read builtin's read-ahead across calls and the hooks that keep it invisible.
#include "read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include "command.h"

// The one buffer; a shell has one read running at a time outside traps.
read_ahead_buffer read_ahead;

namespace {

void forget(int fd) {
  if (fd >= 0 && fd < 64)
    read_ahead.owned &= ~(std::uint64_t{1} << fd);
}

} // namespace

void read_ahead_give_back() {
  if (read_ahead.pos < read_ahead.len)
    lseek(read_ahead.fd, -static_cast<off_t>(read_ahead.len - read_ahead.pos), SEEK_CUR);
  read_ahead.fd = -1;
  read_ahead.pos = read_ahead.len = 0;
}

void read_ahead_fork() {
  read_ahead_sync();
  read_ahead.owned = 0;
}

void read_ahead_redirection(const redirect *r) {
  read_ahead_sync();
  const int ri = r->instruction;
  // The descriptor a {name} or a word names is known only once the redirection is expanded.
  if ((r->redir_flags & RF_VARNAME) || ri == RI_DUP_INPUT_WORD || ri == RI_DUP_OUTPUT_WORD ||
      ri == RI_MOVE_INPUT_WORD || ri == RI_MOVE_OUTPUT_WORD) {
    read_ahead.owned = 0;
    return;
  }
  forget(r->source.dest);
  if (ri == RI_MOVE_INPUT || ri == RI_MOVE_OUTPUT)
    forget(r->target.dest);
  else if (ri == RI_ERR_AND_OUT || ri == RI_APPEND_ERR_AND_OUT)
    forget(2);
}

void read_ahead_opened(int fd, int open_flags) {
  if (fd >= 0 && fd < 64 && (open_flags & O_ACCMODE) == O_RDONLY)
    read_ahead.owned |= std::uint64_t{1} << fd;
}

bool read_ahead_owned(int fd) { return fd >= 0 && fd < 64 && (read_ahead.owned >> fd & 1) != 0; }
