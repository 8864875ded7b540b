// Allocation wrappers, and the global operator new and delete routed through them, so that running
// out of memory anywhere in the shell prints the same message and exits with status 2.
#include "xmalloc.h"

#include <cstdint>
#include <cstdlib>
#include <libintl.h>
#include <new>
#include <unistd.h>

#include "error.h"
#include "lib/malloc/malloc.h"

namespace {

int brkfound = 0;
void *lbreak = nullptr;
// The figure printed by the last out-of-memory report.
unsigned long allocated = 0;

void findbrk() {
  if (brkfound == 0) {
    lbreak = sbrk(0);
    brkfound = 1;
  }
}

// The growth of the program break since the first allocation: a rough measure of what the
// allocator has taken from the system.
unsigned long heap_growth() {
  findbrk();
  return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(sbrk(0)) -
                                    reinterpret_cast<std::uintptr_t>(lbreak));
}

[[noreturn]] void allocerr(const char *func, std::size_t bytes) {
  allocated = heap_growth();
  fatal_error(gettext("%s: cannot allocate %lu bytes (%lu bytes allocated)"), func,
              static_cast<unsigned long>(bytes), allocated);
}

[[noreturn]] void sh_allocerr(const char *func, std::size_t bytes, const char *file, int line) {
  allocated = heap_growth();
  fatal_error(gettext("%s: %s:%d: cannot allocate %lu bytes (%lu bytes allocated)"), func, file,
              line, static_cast<unsigned long>(bytes), allocated);
}

void *new_block(std::size_t bytes) {
  findbrk();
  void *p = std::malloc(bytes ? bytes : 1);
  if (p == nullptr)
    allocerr("xmalloc", bytes);
  return p;
}

void *new_aligned_block(std::size_t bytes, std::align_val_t alignment) {
  findbrk();
  void *p = nullptr;
  if (posix_memalign(&p, static_cast<std::size_t>(alignment), bytes ? bytes : 1) != 0)
    allocerr("xmalloc", bytes);
  return p;
}

} // namespace

void *xmalloc(std::size_t bytes) {
  findbrk();
  void *p = std::malloc(bytes);
  if (p == nullptr)
    allocerr("xmalloc", bytes);
  return p;
}

// A resize to 0 bytes keeps a one-byte block: the C library's realloc would free the block and
// return null, which would read as running out of memory.
void *xrealloc(void *pointer, std::size_t bytes) {
  findbrk();
  void *p = pointer ? std::realloc(pointer, bytes ? bytes : 1) : std::malloc(bytes);
  if (p == nullptr)
    allocerr("xrealloc", bytes);
  return p;
}

void xfree(void *string) {
  if (string)
    std::free(string);
}

void *sh_xmalloc(std::size_t bytes, const char *file, int line) {
  findbrk();
  void *p = sh_malloc(bytes, file, line);
  if (p == nullptr)
    sh_allocerr("xmalloc", bytes, file, line);
  return p;
}

void *sh_xrealloc(void *pointer, std::size_t bytes, const char *file, int line) {
  findbrk();
  void *p =
      pointer ? sh_realloc(pointer, bytes ? bytes : 1, file, line) : sh_malloc(bytes, file, line);
  if (p == nullptr)
    sh_allocerr("xrealloc", bytes, file, line);
  return p;
}

void sh_xfree(void *string, const char *file, int line) {
  if (string)
    sh_free(string, file, line);
}

// The C++ side of the shell allocates through these, so std::bad_alloc never reaches the shell:
// a failure is the fatal report above. Every form is replaced, so that new and delete always
// pair with malloc and free.
void *operator new(std::size_t bytes) { return new_block(bytes); }
void *operator new[](std::size_t bytes) { return new_block(bytes); }
void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept { return new_block(bytes); }
void *operator new[](std::size_t bytes, const std::nothrow_t &) noexcept {
  return new_block(bytes);
}
void *operator new(std::size_t bytes, std::align_val_t alignment) {
  return new_aligned_block(bytes, alignment);
}
void *operator new[](std::size_t bytes, std::align_val_t alignment) {
  return new_aligned_block(bytes, alignment);
}
void *operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  return new_aligned_block(bytes, alignment);
}
void *operator new[](std::size_t bytes, std::align_val_t alignment,
                     const std::nothrow_t &) noexcept {
  return new_aligned_block(bytes, alignment);
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }
