// The bytes the read builtin read ahead of a file across its calls, and the hooks that give the
// descriptor its offset back before anything else can read, replace, close or inherit it.
//
// Bytes are held only for a descriptor that a redirection of this shell opened for reading and
// that no process started since has inherited: nobody outside the shell can see its offset, so
// it needs to be right only when something inside the shell is about to use or pass it on.
#pragma once

#include <cstddef>
#include <cstdint>

struct redirect;

struct read_ahead_buffer {
  // The descriptor the held bytes were read from; -1 when none are held.
  int fd = -1;
  // The held bytes are data[pos, len); the descriptor's offset is just after data[len - 1].
  std::size_t pos = 0;
  std::size_t len = 0;
  // Nothing touched a descriptor since the last read ended: a quiet loop may start holding.
  bool quiet = false;
  // A read is running on the buffer; a read nested in it (a trap) leaves the buffer alone.
  bool busy = false;
  // Descriptors below 64 opened for reading by a redirection since the last process start.
  std::uint64_t owned = 0;
  char data[8192];
};

// The read builtin's buffer; only the functions below and read touch it.
extern read_ahead_buffer read_ahead;

// Gives the held descriptor its offset back and drops the bytes; the out-of-line half of sync.
void read_ahead_give_back();

// Call before anything but the read builtin can read a descriptor, replace or close one, or
// pass one on: the held descriptor's offset goes back to just after the bytes used.
inline void read_ahead_sync() {
  read_ahead.quiet = false;
  if (read_ahead.fd >= 0)
    read_ahead_give_back();
}

// Before a process is started: sync, and no descriptor is the shell's alone any more.
void read_ahead_fork();

// Before a redirection is performed: sync, and the descriptors it replaces or closes are no
// longer the ones that were opened.
void read_ahead_redirection(const redirect *r);

// After a redirection opened a file onto fd: with read-only access nobody else shares it yet.
void read_ahead_opened(int fd, int open_flags);

// Whether fd was opened by a redirection and nothing started since can have inherited it.
bool read_ahead_owned(int fd);
