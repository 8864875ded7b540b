// What the read builtin shares with mapfile.
#pragma once

// The descriptor of a -u argument in *fd: false after the message when the argument is not a
// whole number from 0 to the largest int, or names no open descriptor.
bool read_fd_argument(const char *arg, int *fd);
