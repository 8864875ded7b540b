// Reading one line from a descriptor without stdio.
#pragma once

#include <string>
#include <sys/types.h>

// Replaces `line` with the next line, its newline included when there was one; returns the
// number of bytes stored minus one, so -1 means nothing was read. With unbuffered set the
// descriptor is read a byte at a time, else through the read-ahead area of zreadc.
ssize_t zgetline(int fd, std::string &line, int unbuffered);
