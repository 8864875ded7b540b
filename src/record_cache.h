// Free lists for the small records the shell makes and drops on every function call and
// assignment (variables, table entries, array elements, scopes, command nodes and their kind
// records): a released record is kept for the next one of its type instead of going back to the
// allocator.
#pragma once

#include <cstddef>
#include <new>

// Records kept per type; beyond that, a released record goes back to the allocator.
inline constexpr int RECORD_CACHE_SIZE = 64;

// A record type T uses it through its class-level allocation functions:
//   static void *operator new(std::size_t size) { return record_cache<T>::take(size); }
//   static void operator delete(void *p) noexcept { record_cache<T>::give(p); }
// Under AddressSanitizer every record goes straight back to the allocator, so that a use after
// release is still caught there.
template <class T> class record_cache {
public:
  static void *take(std::size_t size) {
#ifndef __SANITIZE_ADDRESS__
    if (size == sizeof(T) && count_ > 0)
      return cells_[--count_];
#endif
    return ::operator new(size);
  }
  static void give(void *p) noexcept {
#ifndef __SANITIZE_ADDRESS__
    if (p && count_ < RECORD_CACHE_SIZE) {
      cells_[count_++] = p;
      return;
    }
#endif
    ::operator delete(p);
  }

private:
  // The kept records, newest last; they live as long as the process.
  static inline void *cells_[RECORD_CACHE_SIZE];
  static inline int count_ = 0;
};
