// Whether input is waiting on a descriptor.
#include "lib/sh/input_avail.h"

#include <poll.h>

// poll, unlike select, takes descriptors beyond FD_SETSIZE, which {name} redirections and
// exec can open.
int input_avail(int fd) {
  if (fd < 0)
    return -1;
  struct pollfd p = {fd, POLLIN | POLLPRI, 0};
  if (poll(&p, 1, 0) <= 0)
    return 0;
  return (p.revents & (POLLIN | POLLPRI | POLLHUP | POLLERR)) ? 1 : 0;
}
