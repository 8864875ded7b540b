// Throwing away what a stdio stream holds in its buffer.
#pragma once

#include <cstdio>

// Discards the data buffered in stream, written or read ahead; 0.
int fpurge(std::FILE *stream);
