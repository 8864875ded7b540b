// Line buffering of the shell's own output streams.
#pragma once

#include <cstdio>

// Makes the stream line-buffered with a buffer of its own; the result of setvbuf.
int sh_setlinebuf(std::FILE *stream);
