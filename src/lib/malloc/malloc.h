// The process allocator: the shell's own heap, which also serves malloc and its relatives for
// every library in the process. These are its located entry points, for the allocation wrappers.
#pragma once

#include <cstddef>

// The caller's file and line are printed when the allocator finds a block damaged or misused;
// a null file reads as "unknown".
void *sh_malloc(std::size_t bytes, const char *file, int line);
void *sh_realloc(void *mem, std::size_t bytes, const char *file, int line);
void sh_free(void *mem, const char *file, int line);
void *sh_calloc(std::size_t count, std::size_t size, const char *file, int line);
void *sh_memalign(std::size_t alignment, std::size_t size, const char *file, int line);
void *sh_valloc(std::size_t size, const char *file, int line);
void sh_cfree(void *mem, const char *file, int line);

// A place to stop in a debugger; says its name on standard output.
void malloc_debug_dummy();
