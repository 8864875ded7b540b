// Reading from descriptors without stdio.
#include "lib/sh/zread.h"

#include <cerrno>
#include <unistd.h>

#include "read_ahead.h"
#include "trap.h"

namespace {

constexpr std::size_t ZBUFSIZ = 128;

// One read-ahead area for the whole process; not tied to any descriptor.
char lbuf[ZBUFSIZ];
std::size_t lind = 0;
std::size_t lused = 0;

// The next byte of the area, refilled through `reader` (at most len bytes) when it is empty.
ssize_t next_byte(int fd, char *cp, std::size_t len, ssize_t (*reader)(int, char *, std::size_t)) {
  if (lind == lused) {
    lind = lused = 0;
    ssize_t n = reader(fd, lbuf, len);
    if (n <= 0)
      return n;
    lused = static_cast<std::size_t>(n);
  }
  if (cp)
    *cp = lbuf[lind++];
  return 1;
}

} // namespace

ssize_t zread(int fd, char *buf, std::size_t len) {
  read_ahead_sync();
  ssize_t r;
  while ((r = read(fd, buf, len)) < 0 && errno == EINTR)
    check_signals_and_traps();
  return r;
}

ssize_t zreadretry(int fd, char *buf, std::size_t len) {
  constexpr int max_interrupts = 3;
  for (int interrupted = 0;;) {
    ssize_t r = read(fd, buf, len);
    if (r >= 0 || errno != EINTR)
      return r;
    if (++interrupted >= max_interrupts)
      return -1;
  }
}

ssize_t zreadintr(int fd, char *buf, std::size_t len) { return read(fd, buf, len); }

ssize_t zreadc(int fd, char *cp) { return next_byte(fd, cp, ZBUFSIZ, zread); }

ssize_t zreadcintr(int fd, char *cp) { return next_byte(fd, cp, ZBUFSIZ, zreadintr); }

ssize_t zreadn(int fd, char *cp, std::size_t len) {
  return next_byte(fd, cp, len < ZBUFSIZ ? len : ZBUFSIZ, zread);
}

void zreset() { lind = lused = 0; }

void zsyncfd(int fd) {
  std::size_t unread = lused - lind;
  if (unread > 0 && lseek(fd, -static_cast<off_t>(unread), SEEK_CUR) < 0)
    return;
  lind = lused = 0;
}
