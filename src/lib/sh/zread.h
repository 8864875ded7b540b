// Reading from descriptors without stdio: reads with three policies for interruption, and a
// one-byte reader with a small read-ahead area whose unread bytes can go back to the
// descriptor so that it is never consumed further than used.
#pragma once

#include <cstddef>
#include <sys/types.h>

// Retries EINTR without limit, acting on signals and traps before each retry.
ssize_t zread(int fd, char *buf, std::size_t len);
// Absorbs up to two interruptions silently; the third reaches the caller.
ssize_t zreadretry(int fd, char *buf, std::size_t len);
// One plain read: an interruption reaches the caller as -1 with EINTR.
ssize_t zreadintr(int fd, char *buf, std::size_t len);

// The next byte through the read-ahead area: 1 with *cp set, 0 at end of file, -1 on error.
// With a null cp an empty area is filled and nothing is consumed.
ssize_t zreadc(int fd, char *cp);
// As zreadc, but a refill that is interrupted reaches the caller.
ssize_t zreadcintr(int fd, char *cp);
// As zreadc, but a refill asks for at most len bytes.
ssize_t zreadn(int fd, char *cp, std::size_t len);

// Empties the read-ahead area; call it before reading from another descriptor.
void zreset();
// Gives unread read-ahead bytes back to fd by moving its offset; on a descriptor that cannot
// seek they stay in the area.
void zsyncfd(int fd);
