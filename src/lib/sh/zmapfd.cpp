// Reading a descriptor to its end into one string.
#include "lib/sh/zmapfd.h"

#include "lib/sh/zread.h"

// Collects 128-byte reads in a private string and hands it over only at end of file, so a failed
// read never leaves the caller partial text.
ssize_t zmapfd(int fd, std::string *ostr, std::string_view fn) {
  (void)fn;
  std::string result;
  result.reserve(64);
  char lbuf[128];
  for (;;) {
    ssize_t nr = zread(fd, lbuf, sizeof lbuf);
    if (nr == 0)
      break;
    if (nr < 0) {
      if (ostr)
        ostr->clear();
      return -1;
    }
    result.append(lbuf, static_cast<std::size_t>(nr));
  }
  ssize_t total = static_cast<ssize_t>(result.size());
  if (ostr)
    *ostr = std::move(result);
  return total;
}
