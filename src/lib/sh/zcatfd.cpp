// Copying everything readable from one descriptor to another.
#include "lib/sh/zcatfd.h"

#include "lib/sh/zread.h"
#include "lib/sh/zwrite.h"

int zcatfd(int fd, int ofd, std::string_view fn) {
  (void)fn;
  char lbuf[128];
  for (;;) {
    ssize_t nr = zread(fd, lbuf, sizeof lbuf);
    if (nr == 0)
      return 0;
    if (nr < 0 || zwrite(ofd, lbuf, static_cast<std::size_t>(nr)) < 0)
      return -1;
  }
}
