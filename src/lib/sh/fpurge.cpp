// Throwing away what a stdio stream holds in its buffer.
#include "lib/sh/fpurge.h"

#include <stdio_ext.h>

int fpurge(std::FILE *stream) {
  __fpurge(stream);
  return 0;
}
