// Writing a whole buffer to a descriptor without stdio.
#include "lib/sh/zwrite.h"

#include <cerrno>
#include <unistd.h>

#include "quit.h"

// Loops because one write may take only part of the buffer; done marks where the next one resumes.
ssize_t zwrite(int fd, const char *buf, std::size_t nb) {
  constexpr int max_zero_writes = 3;
  std::size_t done = 0;
  int zero_writes = 0;
  while (done < nb) {
    ssize_t n = write(fd, buf + done, nb - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0) {
      if (errno == EINTR) {
        quit_check();
        continue;
      }
      return -1;
    }
    // Progress does not reset the counter, so the fourth zero-byte write of the call ends it.
    if (zero_writes++ == max_zero_writes)
      return static_cast<ssize_t>(done);
  }
  return static_cast<ssize_t>(nb);
}
