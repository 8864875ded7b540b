// The process allocator: bucket sizes, fill patterns, alignment, impossible requests, the
// give-back of large blocks, damage reports, threads, and that the C and C++ runtimes allocate
// from this heap and nowhere else.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <malloc.h>
#include <pwd.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "lib/malloc/malloc.h"
#include "sig.h"
#include "xmalloc.h"

namespace {

bool aligned_to(const void *p, std::size_t alignment) {
  return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

// Holds in either build: with the sanitizers the located entry points lead to the platform's
// allocator.
TEST(Malloc, LocatedEntryPointsServeBlocks) {
  char *p = static_cast<char *>(sh_malloc(10, "subst.cpp", 1));
  std::memcpy(p, "123456789", 10);
  p = static_cast<char *>(sh_realloc(p, 5000, "subst.cpp", 2));
  EXPECT_STREQ(p, "123456789");
  sh_free(p, "subst.cpp", 3);

  auto *z = static_cast<unsigned char *>(sh_calloc(7, 9, "subst.cpp", 4));
  for (int i = 0; i < 63; i++)
    ASSERT_EQ(z[i], 0) << i;
  sh_cfree(z, "subst.cpp", 5);

  void *a = sh_memalign(256, 10, "subst.cpp", 6);
  EXPECT_TRUE(aligned_to(a, 256));
  sh_free(a, "subst.cpp", 7);
  void *v = sh_valloc(10, "subst.cpp", 8);
  EXPECT_TRUE(aligned_to(v, getpagesize()));
  sh_free(v, "subst.cpp", 9);
  sh_free(nullptr, "subst.cpp", 10);
}

TEST(Malloc, DebugDummySaysItsName) {
  testing::internal::CaptureStdout();
  malloc_debug_dummy();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "malloc_debug_dummy\n");
}

#if YOSK_MALLOC

constexpr unsigned char NEW_BYTE = 0xdf;
constexpr unsigned char FREED_BYTE = 0xcf;

// Called through pointers, so that the compiler does not judge the misuse these tests commit on
// purpose.
void *(*volatile c_malloc)(std::size_t) = malloc;
void *(*volatile c_realloc)(void *, std::size_t) = realloc;
void (*volatile c_free)(void *) = free;

unsigned char *bytes_of(void *p) { return static_cast<unsigned char *>(p); }

// The block header in front of a data pointer: state, bucket, magic, size.
unsigned char *header_of(void *p) { return bytes_of(p) - 8; }

struct resize_case {
  std::size_t from;
  std::size_t to;
  bool stays; // the new size still needs the old block's bucket and no smaller one
};

// A request needs its size plus 12 bytes of header and guard, rounded up to 8, and takes the
// first power-of-two block that holds that.
const resize_case resize_cases[] = {
    {0, 4, true},     // 16 bytes
    {0, 5, false},    // 24 bytes need the 32-byte block
    {20, 5, true},    // 32-byte block
    {20, 21, false},  // 40 bytes need the 64-byte block
    {21, 52, true},   // 64-byte block
    {21, 53, false},  // 72 bytes
    {10, 20, true},   // grows in place
    {10, 100, false}, // moves up
    {100, 10, false}, // moves down, into the smaller block it now fits
};

TEST(Malloc, RequestsTakeTheSmallestBucketThatHolds) {
  for (const resize_case &c : resize_cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    auto *p = bytes_of(sh_malloc(c.from, __FILE__, __LINE__));
    for (std::size_t i = 0; i < c.from; i++)
      p[i] = static_cast<unsigned char>(i + 1);
    auto *q = bytes_of(sh_realloc(p, c.to, __FILE__, __LINE__));
    EXPECT_EQ(q == p, c.stays);
    for (std::size_t i = 0; i < std::min(c.from, c.to); i++)
      ASSERT_EQ(q[i], static_cast<unsigned char>(i + 1)) << i;
    sh_free(q, __FILE__, __LINE__);
  }
}

TEST(Malloc, BlocksAreDistinctAndAlignedForAnyType) {
  void *a = sh_malloc(0, __FILE__, __LINE__);
  void *b = sh_malloc(0, __FILE__, __LINE__);
  EXPECT_NE(a, b);
  sh_free(a, __FILE__, __LINE__);
  sh_free(b, __FILE__, __LINE__);
  for (std::size_t n : {0, 1, 7, 24, 100, 1000, 2036, 5000, 70000}) {
    void *p = sh_malloc(n, __FILE__, __LINE__);
    EXPECT_TRUE(aligned_to(p, alignof(std::max_align_t))) << n;
    sh_free(p, __FILE__, __LINE__);
  }
}

TEST(Malloc, NewAndFreedBytesCarryTheirPatterns) {
  volatile unsigned char *p = bytes_of(sh_malloc(64, __FILE__, __LINE__));
  for (int i = 0; i < 64; i++)
    ASSERT_EQ(p[i], NEW_BYTE) << i;
  p[3] = 'x';
  sh_free(const_cast<unsigned char *>(p), __FILE__, __LINE__);
  // The first 8 bytes of a free block hold the link to the next one.
  for (int i = 8; i < 64; i++)
    ASSERT_EQ(p[i], FREED_BYTE) << i;

  auto *z = bytes_of(calloc(16, 4));
  for (int i = 0; i < 64; i++)
    ASSERT_EQ(z[i], 0) << i;
  free(z);
}

TEST(Malloc, ImpossibleRequestsComeBackNull) {
  constexpr std::size_t too_big = 4294967277u;
  errno = 0;
  EXPECT_EQ(sh_malloc(too_big, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  void *(*volatile plain_malloc)(std::size_t) = malloc;
  EXPECT_EQ(plain_malloc(SIZE_MAX), nullptr);
  void *(*volatile plain_calloc)(std::size_t, std::size_t) = calloc;
  EXPECT_EQ(plain_calloc(std::size_t{1} << 33, std::size_t{1} << 33), nullptr);
  EXPECT_EQ(sh_memalign(64, too_big - 32, __FILE__, __LINE__), nullptr);

  // A failed resize leaves the old block as it was.
  char *p = static_cast<char *>(sh_malloc(6, __FILE__, __LINE__));
  std::memcpy(p, "kept!", 6);
  EXPECT_EQ(sh_realloc(p, too_big, __FILE__, __LINE__), nullptr);
  EXPECT_STREQ(p, "kept!");

  // A resize to nothing frees: the block is the next one of its size handed out.
  EXPECT_EQ(sh_realloc(p, 0, __FILE__, __LINE__), nullptr);
  void *again = sh_malloc(6, __FILE__, __LINE__);
  EXPECT_EQ(again, p);
  sh_free(again, __FILE__, __LINE__);

  void *out = nullptr;
  EXPECT_EQ(posix_memalign(&out, 24, 8), EINVAL);
  EXPECT_EQ(posix_memalign(&out, 4, 8), EINVAL);
  EXPECT_EQ(aligned_alloc(48, 96), nullptr);
}

TEST(Malloc, AlignedBlocksAreWholeBlocks) {
  for (std::size_t alignment : {16, 32, 64, 4096}) {
    SCOPED_TRACE(alignment);
    char *p = static_cast<char *>(sh_memalign(alignment, 100, __FILE__, __LINE__));
    ASSERT_TRUE(aligned_to(p, alignment));
    EXPECT_GE(malloc_usable_size(p), 100u);
    std::memset(p, 'a', 100);
    // Freeing the aligned pointer frees the block around it, which the same request gets back.
    sh_free(p, __FILE__, __LINE__);
    char *q = static_cast<char *>(sh_memalign(alignment, 100, __FILE__, __LINE__));
    EXPECT_EQ(q, p);

    // Aligned blocks from the standard calls may be resized; the data moves.
    std::memcpy(q, "aligned", 8);
    q = static_cast<char *>(realloc(q, 5000));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "aligned");
    free(q);

    void *r = nullptr;
    ASSERT_EQ(posix_memalign(&r, alignment, 10), 0);
    EXPECT_TRUE(aligned_to(r, alignment));
    free(r);
    void *s = aligned_alloc(alignment, 2 * alignment);
    EXPECT_TRUE(aligned_to(s, alignment));
    free(s);
  }
  void *v = valloc(1);
  EXPECT_TRUE(aligned_to(v, getpagesize()));
  free(v);
  void *pv = pvalloc(1);
  EXPECT_TRUE(aligned_to(pv, getpagesize()));
  EXPECT_GE(malloc_usable_size(pv), static_cast<std::size_t>(getpagesize()));
  free(pv);
  EXPECT_EQ(malloc_usable_size(nullptr), 0u);
}

// Blocks at the top of the heap go back to the system. Run in a fresh process, so that no
// spare block left by other tests stands in for the new memory.
TEST(MallocDeathTest, LargeBlocksAtTheTopGoBackToTheSystem) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto top_after = [](void *p, std::size_t block) {
          return static_cast<char *>(sbrk(0)) == static_cast<char *>(p) - 8 + block;
        };
        // 64 KiB and larger blocks go back at once.
        void *big = c_malloc(40000);
        if (!top_after(big, 65536))
          _exit(1);
        c_free(big);
        if (static_cast<char *>(sbrk(0)) != static_cast<char *>(big) - 8)
          _exit(2);
        // A mid-sized block stays while it is the only spare of its size ...
        void *a = c_malloc(5000);
        if (!top_after(a, 8192))
          _exit(3);
        c_free(a);
        if (!top_after(a, 8192))
          _exit(4);
        // ... and goes back when there is another.
        void *b = c_malloc(5000);
        void *c = c_malloc(5000);
        if (b != a || !top_after(c, 8192))
          _exit(5);
        c_free(b);
        c_free(c);
        if (!top_after(a, 8192))
          _exit(6);
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, "fast");
}

struct damage_case {
  const char *what;
  void (*act)();
  const char *report;
};

void *volatile kept;

#define BOTCH(where, message)                                                                      \
  "^\r\nmalloc: " where ": assertion botched\r\n" message "\nAborting\\.\\.\\.$"

const damage_case damage_cases[] = {
    {"double free",
     [] {
       kept = c_malloc(10);
       c_free(kept);
       c_free(kept);
     },
     BOTCH("unknown:0", "free: called with already freed block argument")},
    {"located double free",
     [] {
       kept = sh_malloc(10, "subst.cpp", 41);
       sh_free(kept, "subst.cpp", 42);
       sh_free(kept, "subst.cpp", 43);
     },
     BOTCH("subst.cpp:43", "free: called with already freed block argument")},
    {"double free through the wrapper",
     [] {
       kept = sh_xmalloc(10, "variables.cpp", 6);
       sh_xfree(kept, "variables.cpp", 7);
       sh_xfree(kept, "variables.cpp", 8);
     },
     BOTCH("variables.cpp:8", "free: called with already freed block argument")},
    {"one byte past the end, then free",
     [] {
       kept = c_malloc(10);
       bytes_of(kept)[10] = 'x';
       c_free(kept);
     },
     BOTCH("unknown:0", "free: start and end chunk sizes differ")},
    {"one byte past the end, then realloc",
     [] {
       kept = sh_malloc(10, "expr.cpp", 3);
       bytes_of(kept)[10] = 'x';
       sh_realloc(kept, 11, "expr.cpp", 4);
     },
     BOTCH("expr.cpp:4", "realloc: start and end chunk sizes differ")},
    {"a pointer this heap never handed out",
     [] {
       alignas(16) static unsigned char foreign[32];
       c_free(foreign + 16);
     },
     BOTCH("unknown:0", "free: called with unallocated block argument")},
    {"realloc of a freed block",
     [] {
       kept = c_malloc(10);
       c_free(kept);
       kept = c_realloc(kept, 20);
     },
     BOTCH("unknown:0", "realloc: called with unallocated block argument")},
    {"damaged magic",
     [] {
       kept = c_malloc(10);
       header_of(kept)[2] = 0;
       c_free(kept);
     },
     BOTCH("unknown:0", "p->minfo.mi_magic2 == 0x5555")},
    {"bucket out of range",
     [] {
       kept = c_malloc(10);
       header_of(kept)[1] = 30;
       c_free(kept);
     },
     BOTCH("unknown:0", "nunits < 30")},
    {"size larger than the block",
     [] {
       kept = c_malloc(10);
       header_of(kept)[5] = 1;
       c_free(kept);
     },
     BOTCH("unknown:0", "free: underflow detected; mh_nbytes out of range")},
    {"size larger than the block, then realloc",
     [] {
       kept = c_malloc(10);
       header_of(kept)[5] = 1;
       kept = c_realloc(kept, 12);
     },
     BOTCH("unknown:0", "realloc: underflow detected; mh_nbytes out of range")},
    {"a freed block written over",
     [] {
       void *p = c_malloc(3000);
       c_free(p);
       header_of(p)[0] = 0;
       kept = sh_malloc(3000, "glob.cpp", 9);
     },
     BOTCH("glob.cpp:9", "malloc: block on free list clobbered")},
};

TEST(MallocDeathTest, DamageIsReportedAndAborts) {
  for (const damage_case &c : damage_cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(c.act(), testing::KilledBySignal(SIGABRT), c.report);
  }
}

// Whatever the C and C++ runtimes hand out, this heap takes back, and the other way round: a
// block of another allocator would be reported as unallocated.
TEST(Malloc, TheRuntimesAllocateHere) {
  sh_free(strdup("text"), __FILE__, __LINE__);
  char *printed = nullptr;
  ASSERT_GT(asprintf(&printed, "%d", 42), 0);
  sh_free(printed, __FILE__, __LINE__);
  void *wide = nullptr;
  ASSERT_EQ(posix_memalign(&wide, 64, 100), 0);
  sh_free(wide, __FILE__, __LINE__);
  sh_free(aligned_alloc(32, 64), __FILE__, __LINE__);
  sh_free(reallocarray(nullptr, 3, 5), __FILE__, __LINE__);
  sh_free(realpath(".", nullptr), __FILE__, __LINE__);
  sh_free(::operator new(24), __FILE__, __LINE__);
  // The user database and the character-set converter load modules, which the dynamic loader
  // allocates for here too.
  EXPECT_NE(getpwuid(getuid()), nullptr);
  iconv_t converter = iconv_open("UTF-16", "ISO-8859-1");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
  iconv_close(converter);

  char *stream_text = nullptr;
  std::size_t stream_size = 0;
  FILE *stream = open_memstream(&stream_text, &stream_size);
  ASSERT_NE(stream, nullptr);
  std::fputs("into memory", stream);
  std::fclose(stream);
  EXPECT_STREQ(stream_text, "into memory");
  sh_free(stream_text, __FILE__, __LINE__);

  // The C library grows a block of this heap and hands it back.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string line(3000, 'y');
  ASSERT_EQ(write(fds[1], (line + "\n").data(), line.size() + 1),
            static_cast<ssize_t>(line.size() + 1));
  close(fds[1]);
  FILE *in = fdopen(fds[0], "r");
  std::size_t capacity = 4;
  char *buffer = static_cast<char *>(sh_malloc(capacity, __FILE__, __LINE__));
  ASSERT_EQ(getline(&buffer, &capacity, in), static_cast<ssize_t>(line.size() + 1));
  EXPECT_EQ(std::string(buffer), line + "\n");
  std::fclose(in);
  sh_free(buffer, __FILE__, __LINE__);
}

TEST(Malloc, ThreadsShareTheHeap) {
  std::atomic<int> damaged{0};
  // Each block starts with a byte drawn from its own address, checked before it is freed.
  auto mark = [](char *p) { return static_cast<char>(reinterpret_cast<std::uintptr_t>(p) >> 4); };
  auto churn = [&](unsigned seed) {
    std::vector<char *> held(64, nullptr);
    for (int i = 0; i < 20000; i++) {
      seed = seed * 1103515245 + 12345;
      char *&slot = held[seed % held.size()];
      if (slot) {
        if (slot[0] != mark(slot))
          damaged++;
        free(slot);
      }
      slot = static_cast<char *>(malloc((seed >> 8) % 3000 + 1));
      slot[0] = mark(slot);
    }
    for (char *p : held)
      free(p);
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; t++)
    threads.emplace_back(churn, t + 1);
  for (std::thread &t : threads)
    t.join();
  EXPECT_EQ(damaged.load(), 0);
}

// Growth blocks every signal while a handler could run shell code, and puts the caller's own
// mask back.
TEST(Malloc, HeapGrowthKeepsTheCallersSignalMask) {
  sigset_t mine, seen, old;
  sigemptyset(&mine);
  sigaddset(&mine, SIGUSR1);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &mine, &old), 0);
  interrupt_immediately = 1;
  void *p = sh_malloc(3000000, __FILE__, __LINE__);
  interrupt_immediately = 0;
  ASSERT_EQ(sigprocmask(SIG_SETMASK, &old, &seen), 0);
  EXPECT_TRUE(sigismember(&seen, SIGUSR1));
  EXPECT_FALSE(sigismember(&seen, SIGUSR2));
  EXPECT_FALSE(sigismember(&seen, SIGINT));
  sh_free(p, __FILE__, __LINE__);
}

#endif

} // namespace
