// Reading one line from a descriptor without stdio.
#include "lib/sh/zgetline.h"

#include "lib/sh/zread.h"

ssize_t zgetline(int fd, std::string &line, int unbuffered) {
  line.clear();
  for (;;) {
    char c;
    ssize_t r = unbuffered ? zread(fd, &c, 1) : zreadc(fd, &c);
    if (r <= 0)
      break;
    line += c;
    if (c == '\n')
      break;
  }
  return static_cast<ssize_t>(line.size()) - 1;
}
