// The allocation wrappers: usable blocks, null handling, and the one fatal out-of-memory report.
#include <cstdint>
#include <cstring>
#include <new>

#include <gtest/gtest.h>

#include "shell.h"
#include "xmalloc.h"

#ifdef YOSK_SANITIZE
// Let impossible requests come back as null, as they do from the C library, so that the report
// can be seen.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
// The sanitizer says so on a line of its own before the shell's report.
#define SANITIZER_NOTE "==[0-9]+==WARNING: AddressSanitizer failed to allocate 0x[0-9a-f]+ bytes\n"
#else
#define SANITIZER_NOTE ""
#endif

namespace {

// Read at run time, so the compiler cannot see that the requests are impossible.
volatile std::size_t too_big = SIZE_MAX / 2;

// A block that stays reachable while the process dies, so the leak checker has nothing to say.
void *volatile held_block = nullptr;

TEST(Xmalloc, BlocksAreUsable) {
  char *p = static_cast<char *>(xmalloc(16));
  std::memset(p, 'x', 16);
  p = static_cast<char *>(xrealloc(p, 4096));
  EXPECT_EQ(p[15], 'x');
  xfree(p);

  char *q = static_cast<char *>(sh_xrealloc(nullptr, 10, "subst.cpp", 7));
  std::memcpy(q, "123456789", 10);
  q = static_cast<char *>(sh_xrealloc(q, 0, "subst.cpp", 8));
  ASSERT_NE(q, nullptr);
  sh_xfree(q, "subst.cpp", 9);

  void *r = sh_xmalloc(1, "x.cpp", 1);
  sh_xfree(r, "x.cpp", 2);
  xfree(nullptr);
  sh_xfree(nullptr, "x.cpp", 3);
}

struct oom_case {
  const char *what;
  void (*fail)();
  const char *message;
};

const oom_case oom_cases[] = {
    {"xmalloc", [] { xmalloc(too_big); },
     "^" SANITIZER_NOTE
     "yosk: xmalloc: cannot allocate 9223372036854775807 bytes \\([0-9]+ bytes allocated\\)\n$"},
    {"xrealloc of null", [] { xrealloc(nullptr, too_big); },
     "^" SANITIZER_NOTE
     "yosk: xrealloc: cannot allocate 9223372036854775807 bytes \\([0-9]+ bytes allocated\\)\n$"},
    {"sh_xmalloc", [] { sh_xmalloc(too_big, "variables.cpp", 120); },
     "^" SANITIZER_NOTE
     "yosk: xmalloc: variables.cpp:120: cannot allocate 9223372036854775807 bytes \\([0-9]+ "
     "bytes allocated\\)\n$"},
    {"sh_xrealloc",
     [] {
       held_block = sh_xmalloc(8, "subst.cpp", 41);
       sh_xrealloc(held_block, too_big, "subst.cpp", 42);
     },
     "^" SANITIZER_NOTE
     "yosk: xrealloc: subst.cpp:42: cannot allocate 9223372036854775807 bytes \\([0-9]+ bytes "
     "allocated\\)\n$"},
    {"operator new", [] { held_block = ::operator new(too_big); },
     "^" SANITIZER_NOTE
     "yosk: xmalloc: cannot allocate 9223372036854775807 bytes \\([0-9]+ bytes allocated\\)\n$"},
    {"new[]", [] { held_block = new char[too_big]; },
     "^" SANITIZER_NOTE
     "yosk: xmalloc: cannot allocate 9223372036854775807 bytes \\([0-9]+ bytes allocated\\)\n$"},
    {"nothrow new", [] { held_block = new (std::nothrow) char[too_big]; },
     "^" SANITIZER_NOTE
     "yosk: xmalloc: cannot allocate 9223372036854775807 bytes \\([0-9]+ bytes allocated\\)\n$"},
    {"aligned new", [] { held_block = ::operator new (too_big, std::align_val_t{64}); },
     "^" SANITIZER_NOTE
     "yosk: xmalloc: cannot allocate 9223372036854775807 bytes \\([0-9]+ bytes allocated\\)\n$"},
};

TEST(XmallocDeathTest, OutOfMemoryIsOneLineAndStatusTwo) {
  for (const oom_case &c : oom_cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          shell_name = "/usr/bin/yosk";
          c.fail();
        },
        testing::ExitedWithCode(2), c.message);
  }
}

TEST(Xmalloc, AlignedNewHonoursAlignment) {
  struct alignas(128) wide {
    char c[128];
  };
  auto *w = new wide;
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w) % 128, 0u);
  delete w;
}

} // namespace
