// Allocation wrappers: every failure to get memory ends the shell with one message and status 2,
// so callers never test an allocation's result.
#pragma once

#include <cstddef>

// The plain trio; xfree also serves as a ready-made unwind-protect clean-up.
void *xmalloc(std::size_t bytes);
void *xrealloc(void *pointer, std::size_t bytes);
void xfree(void *string);

// The located trio: the caller's unit and line go into the out-of-memory message.
void *sh_xmalloc(std::size_t bytes, const char *file, int line);
void *sh_xrealloc(void *pointer, std::size_t bytes, const char *file, int line);
void sh_xfree(void *string, const char *file, int line);
