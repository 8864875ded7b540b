// Interim: isnetconn, the only part of the network unit start-up needs.
// Connections for /dev/tcp and /dev/udp paths, and the test for a connected socket.
#include "lib/sh/netopen.h"

#include <cerrno>
#include <sys/socket.h>

int isnetconn(int fd) {
  struct sockaddr sa;
  socklen_t l = sizeof sa;
  int rv = getpeername(fd, &sa, &l);
  return rv >= 0 || (errno != ENOTSOCK && errno != EBADF);
}
