// The process allocator: a power-of-two bucket heap on the program break that serves malloc and
// its relatives for the whole process, with a checked header and end guard on every block.
#include "lib/malloc/malloc.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <unistd.h>

#if YOSK_MALLOC

#include <array>
#include <atomic>
#include <csignal>
#include <libintl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/single_threaded.h>

#include "error.h"
#include "sig.h"
#include "trap.h"

#define _(s) gettext(s)
// Marks a message for the catalogue without looking it up.
#define N_(s) s

// cfree is gone from the C library's headers but old callers still link against it.
extern "C" void cfree(void *mem) noexcept;

namespace {

inline constexpr int NBUCKETS = 30;

inline constexpr std::uint8_t BLOCK_INUSE = 0xf7;
inline constexpr std::uint8_t BLOCK_FREE = 0x54;
inline constexpr std::uint8_t BLOCK_ALIGNED = 0xd6;
inline constexpr std::uint16_t MAGIC2 = 0x5555;

inline constexpr unsigned char MALLOC_MEMSET_NEW = 0xdf;
inline constexpr unsigned char MALLOC_MEMSET_FREED = 0xcf;

struct malloc_block_header {
  std::uint8_t mh_state;
  std::uint8_t mh_bucket;
  std::uint16_t mi_magic2;
  std::uint32_t mh_nbytes;
};
static_assert(sizeof(malloc_block_header) == 8);

using guard_t = std::uint32_t;
inline constexpr std::size_t MALLOC_OVERHEAD = sizeof(malloc_block_header) + sizeof(guard_t);
// The largest request whose header, data and guard still fit the last bucket.
inline constexpr std::uint64_t MAX_REQUEST = 4294967276u;

// Block sizes with header and guard; the last is one byte short of 4 GiB so that sizes fit the
// 32-bit count.
constexpr auto binsizes = [] {
  std::array<std::uint64_t, NBUCKETS> sizes{};
  for (int i = 0; i < NBUCKETS - 1; i++)
    sizes[i] = 8ull << i;
  sizes[NBUCKETS - 1] = 0xffffffffu;
  return sizes;
}();
static_assert(MAX_REQUEST + MALLOC_OVERHEAD == binsizes[NBUCKETS - 1] - 7);

// The block room needed for n data bytes: header, data and guard, rounded up to 8.
constexpr std::uint64_t allocated_bytes(std::uint64_t n) {
  return (n + MALLOC_OVERHEAD + 7) & ~7ull;
}

// Blocks start 8 bytes past a multiple of 16, so that every data pointer is a multiple of 16,
// the alignment this platform promises for malloc and compilers assume for new.
inline constexpr std::uintptr_t BLOCK_GRID = 16;
inline constexpr std::uintptr_t BLOCK_OFFSET = 8;

malloc_block_header *nextf[NBUCKETS];
volatile char busy[NBUCKETS];
int maxbuck;
char *memtop;
int pagesz;
int pagebucket;

// Only the test programs run threads; the shell itself never pays for the lock.
std::atomic<pthread_t> heap_owner{0};

class [[nodiscard]] heap_guard {
public:
  heap_guard() noexcept {
    if (__libc_single_threaded)
      return;
    const pthread_t self = pthread_self();
    // Re-entered on the owning thread (a signal handler, or a damage report that prints): the
    // busy flags keep the lists whole, as in a single-threaded process.
    if (heap_owner.load(std::memory_order_relaxed) == self)
      return;
    pthread_t expected = 0;
    while (!heap_owner.compare_exchange_weak(expected, self, std::memory_order_acquire)) {
      expected = 0;
      sched_yield();
    }
    held_ = true;
  }
  ~heap_guard() {
    if (held_)
      heap_owner.store(0, std::memory_order_release);
  }
  heap_guard(const heap_guard &) = delete;
  heap_guard &operator=(const heap_guard &) = delete;

private:
  bool held_ = false;
};

// A signal handler may run between any two of these steps, so the compiler must not move list
// changes across the busy marks.
void set_busy(int i) {
  busy[i] = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void clear_busy(int i) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  busy[i] = 0;
}

malloc_block_header *header_of(void *mem) { return static_cast<malloc_block_header *>(mem) - 1; }

char *data_of(malloc_block_header *p) { return reinterpret_cast<char *>(p + 1); }

// A free block keeps the link to the next one of its bucket in its first data bytes.
malloc_block_header *chain(malloc_block_header *p) {
  malloc_block_header *next;
  std::memcpy(&next, data_of(p), sizeof next);
  return next;
}

void set_chain(malloc_block_header *p, malloc_block_header *next) {
  std::memcpy(data_of(p), &next, sizeof next);
}

guard_t end_guard(malloc_block_header *p) {
  guard_t g;
  std::memcpy(&g, data_of(p) + p->mh_nbytes, sizeof g);
  return g;
}

void set_end_guard(malloc_block_header *p) {
  const guard_t g = p->mh_nbytes;
  std::memcpy(data_of(p) + p->mh_nbytes, &g, sizeof g);
}

malloc_block_header *block_at(char *address) {
  return reinterpret_cast<malloc_block_header *>(address);
}

// Makes nblks free blocks of bucket nu from the space at mp, chained in address order.
malloc_block_header *carve(char *mp, int nu, std::uint64_t nblks) {
  const std::uint64_t siz = binsizes[nu];
  malloc_block_header *first = block_at(mp);
  for (std::uint64_t k = 0; k < nblks; k++) {
    malloc_block_header *p = block_at(mp + k * siz);
    p->mh_state = BLOCK_FREE;
    p->mh_bucket = static_cast<std::uint8_t>(nu);
    set_chain(p, k + 1 < nblks ? block_at(mp + (k + 1) * siz) : nullptr);
  }
  return first;
}

// The message is translated only here: looking it up takes the C library's locale lock, which
// setlocale holds while it allocates.
[[noreturn]] void xbotch(const char *message, bool translate, const char *file, int line) {
  std::fprintf(stderr, _("\r\nmalloc: %s:%d: assertion botched\r\n"), file ? file : _("unknown"),
               line);
  std::fflush(stderr);
  programming_error("%s", translate ? _(message) : message);
}

void _malloc_block_signals(sigset_t *setp, sigset_t *osetp) {
  sigfillset(setp);
  sigemptyset(osetp);
  sigprocmask(SIG_BLOCK, setp, osetp);
}

void _malloc_unblock_signals(sigset_t *, sigset_t *osetp) {
  sigprocmask(SIG_SETMASK, osetp, nullptr);
}

char *current_break() { return static_cast<char *>(sbrk(0)); }

// Grows the heap by amount bytes, first padding the break onto the block grid should something
// else have moved it; returns where the new blocks start, or null.
char *grow_heap(std::uint64_t amount) {
  const auto brk = reinterpret_cast<std::uintptr_t>(current_break());
  const std::uintptr_t pad = (BLOCK_OFFSET - brk % BLOCK_GRID + BLOCK_GRID) % BLOCK_GRID;
  void *space = sbrk(static_cast<intptr_t>(amount + pad));
  if (space == reinterpret_cast<void *>(-1))
    return nullptr;
  memtop = static_cast<char *>(space) + pad + amount;
  return static_cast<char *>(space) + pad;
}

// First use: the space up to the page boundary (and the grid offset past it) becomes 32-byte
// blocks, the size the shell asks for most.
bool pagealign() {
  pagesz = getpagesize();
  if (pagesz < 1024)
    pagesz = 1024;
  char *curbrk = current_break();
  memtop = curbrk;
  const auto brk = reinterpret_cast<std::uintptr_t>(curbrk);
  const std::uintptr_t target = (brk / pagesz + 1) * pagesz + BLOCK_OFFSET;
  const std::uintptr_t gained = target - brk;
  if (sbrk(static_cast<intptr_t>(gained)) == reinterpret_cast<void *>(-1)) {
    pagesz = 0;
    return false;
  }
  memtop = curbrk + gained;
  const std::uint64_t nblks = gained / binsizes[2];
  if (nblks > 0)
    nextf[2] = carve(curbrk + gained % binsizes[2], 2, nblks);
  for (pagebucket = 7; pagebucket < NBUCKETS - 1; pagebucket++)
    if (binsizes[pagebucket] >= static_cast<std::uint64_t>(pagesz))
      break;
  return true;
}

// Refills bucket nu's empty list from one block of a larger bucket.
void bsplit(int nu) {
  const int top = maxbuck > 14 ? maxbuck : 14;
  int nbuck;
  if (nu >= 11) {
    for (nbuck = top; nbuck > nu; nbuck--)
      if (!busy[nbuck] && nextf[nbuck])
        break;
    if (nbuck == nu)
      return;
  } else {
    for (nbuck = nu + 1; nbuck <= top; nbuck++)
      if (!busy[nbuck] && nextf[nbuck])
        break;
    if (nbuck > top)
      return;
  }
  set_busy(nbuck);
  malloc_block_header *mp = nextf[nbuck];
  nextf[nbuck] = chain(mp);
  clear_busy(nbuck);
  nextf[nu] = carve(reinterpret_cast<char *>(mp), nu, binsizes[nbuck] / binsizes[nu]);
}

// How far down the list of the bucket below a join looks for neighbours. Lists of freed blocks
// grow long and rarely hold neighbours in the order a join needs, so a walk of the whole list
// each time a bucket runs dry would make allocation quadratic.
inline constexpr int JOIN_SEARCH_LIMIT = 32;

// Refills bucket nu's empty list by joining two neighbouring free blocks of the bucket below.
void bcoalesce(int nu) {
  const int nbuck = nu - 1;
  if (busy[nbuck] || nextf[nbuck] == nullptr)
    return;
  set_busy(nbuck);
  const std::uint64_t siz = binsizes[nbuck];
  malloc_block_header *mp1 = nextf[nbuck];
  malloc_block_header *mp2 = mp1;
  int looked = 0;
  while (mp1 && chain(mp1) != block_at(reinterpret_cast<char *>(mp1) + siz)) {
    mp2 = mp1;
    mp1 = ++looked < JOIN_SEARCH_LIMIT ? chain(mp1) : nullptr;
  }
  if (mp1 == nullptr) {
    clear_busy(nbuck);
    return;
  }
  if (mp2 != mp1 && chain(mp2) != mp1) {
    clear_busy(nbuck);
    xbotch("bcoalesce: CHAIN(mp2) != mp1", false, nullptr, 0);
  }
  malloc_block_header *mp = chain(mp1);
  if (mp1 == nextf[nbuck])
    nextf[nbuck] = chain(mp);
  else
    set_chain(mp2, chain(mp));
  clear_busy(nbuck);
  mp1->mh_state = BLOCK_FREE;
  mp1->mh_bucket = static_cast<std::uint8_t>(nu);
  set_chain(mp1, nextf[nu]);
  nextf[nu] = mp1;
}

// Fills bucket nu's empty list, taking new memory from the system only when no free block of
// another bucket will do.
void morecore(int nu) {
  // Growing changes several lists and the break: no signal handler may run shell code meanwhile.
  sigset_t set, oset;
  const bool blocking = interrupt_immediately || running_trap || signal_is_trapped(SIGINT) ||
                        signal_is_trapped(SIGCHLD);
  if (blocking)
    _malloc_block_signals(&set, &oset);

  if (nu >= 2)
    bsplit(nu);
  if (nextf[nu] == nullptr && nu >= 2 && nu < pagebucket - 1 && !busy[nu - 1] && nextf[nu - 1])
    bcoalesce(nu);
  if (nextf[nu] == nullptr) {
    const std::uint64_t siz = binsizes[nu];
    std::uint64_t amount;
    std::uint64_t nblks;
    if (siz <= static_cast<std::uint64_t>(pagesz)) {
      amount = pagesz;
      nblks = amount / siz;
    } else {
      amount = (siz + pagesz - 1) / pagesz * pagesz;
      nblks = 1;
    }
    if (char *mp = grow_heap(amount))
      nextf[nu] = carve(mp, nu, nblks);
  }

  if (blocking)
    _malloc_unblock_signals(&set, &oset);
}

// Gives the block at the top of the heap back to the system.
bool lesscore(int nu) {
  const std::uint64_t siz = binsizes[nu];
  if (sbrk(-static_cast<intptr_t>(siz)) == reinterpret_cast<void *>(-1))
    return false;
  memtop -= siz;
  return true;
}

// Frees a block whose bucket an interrupted allocation is changing: its pieces go to the largest
// smaller bucket that is free to change, or the block is lost.
void xsplit(malloc_block_header *p, int nu) {
  int nbuck = nu - 1;
  while (nbuck >= 2 && busy[nbuck])
    nbuck--;
  if (nbuck < 2)
    return;
  const std::uint64_t nblks = binsizes[nu] / binsizes[nbuck];
  malloc_block_header *first = carve(reinterpret_cast<char *>(p), nbuck, nblks);
  malloc_block_header *last = block_at(reinterpret_cast<char *>(p) + (nblks - 1) * binsizes[nbuck]);
  set_busy(nbuck);
  set_chain(last, nextf[nbuck]);
  nextf[nbuck] = first;
  clear_busy(nbuck);
}

void *internal_malloc(std::size_t n, const char *file, int line) {
  if (pagesz == 0 && !pagealign()) {
    errno = ENOMEM;
    return nullptr;
  }
  if (n > MAX_REQUEST) {
    errno = ENOMEM;
    return nullptr;
  }
  const std::uint64_t nbytes = allocated_bytes(n);
  int nunits = nbytes > static_cast<std::uint64_t>(pagesz / 2) ? pagebucket : 1;
  while (binsizes[nunits] < nbytes)
    nunits++;
  // An interrupted allocation is changing this list: a larger block will do.
  while (nunits < NBUCKETS && busy[nunits])
    nunits++;
  if (nunits == NBUCKETS) {
    errno = ENOMEM;
    return nullptr;
  }

  set_busy(nunits);
  if (nunits > maxbuck)
    maxbuck = nunits;
  if (nextf[nunits] == nullptr)
    morecore(nunits);
  malloc_block_header *p = nextf[nunits];
  if (p == nullptr) {
    clear_busy(nunits);
    errno = ENOMEM;
    return nullptr;
  }
  if (p->mh_state != BLOCK_FREE || p->mh_bucket != nunits) {
    // The link in a clobbered block cannot be trusted: drop the list before the report, which
    // allocates.
    nextf[nunits] = nullptr;
    clear_busy(nunits);
    xbotch(N_("malloc: block on free list clobbered"), true, file, line);
  }
  nextf[nunits] = chain(p);
  clear_busy(nunits);

  p->mh_state = BLOCK_INUSE;
  p->mi_magic2 = MAGIC2;
  p->mh_nbytes = static_cast<std::uint32_t>(n);
  set_end_guard(p);
  std::memset(data_of(p), MALLOC_MEMSET_NEW, n);
  return data_of(p);
}

// The size and guard tests shared by free and realloc, once the bucket index is known to be
// sound; the messages name the caller.
void check_extent(malloc_block_header *p, const char *underflow, const char *guard,
                  const char *file, int line) {
  if (allocated_bytes(p->mh_nbytes) > binsizes[p->mh_bucket])
    xbotch(underflow, true, file, line);
  if (end_guard(p) != p->mh_nbytes)
    xbotch(guard, true, file, line);
}

// Everything realloc must know to be sound before it touches the block.
void check_realloc_block(malloc_block_header *p, const char *file, int line) {
  if (p->mh_bucket >= NBUCKETS)
    xbotch("nunits < 30", false, file, line);
  if (p->mh_state != BLOCK_INUSE)
    xbotch(N_("realloc: called with unallocated block argument"), true, file, line);
  if (p->mi_magic2 != MAGIC2)
    xbotch("p->minfo.mi_magic2 == 0x5555", false, file, line);
  check_extent(p, N_("realloc: underflow detected; mh_nbytes out of range"),
               N_("realloc: start and end chunk sizes differ"), file, line);
}

void internal_free(void *mem, const char *file, int line) {
  if (mem == nullptr)
    return;
  malloc_block_header *p = header_of(mem);
  if (p->mh_state == BLOCK_ALIGNED) {
    mem = static_cast<char *>(mem) - p->mh_nbytes;
    p = header_of(mem);
  }
  if (p->mh_state == BLOCK_FREE)
    xbotch(N_("free: called with already freed block argument"), true, file, line);
  if (p->mh_state != BLOCK_INUSE)
    xbotch(N_("free: called with unallocated block argument"), true, file, line);
  if (p->mi_magic2 != MAGIC2)
    xbotch("p->minfo.mi_magic2 == 0x5555", false, file, line);
  const int nunits = p->mh_bucket;
  if (nunits >= NBUCKETS)
    xbotch("nunits < 30", false, file, line);
  check_extent(p, N_("free: underflow detected; mh_nbytes out of range"),
               N_("free: start and end chunk sizes differ"), file, line);

  // A large block at the top of the heap goes back to the system, unless it is a mid-sized one
  // and the only spare of its size. The break must still be ours to lower.
  if (nunits >= 10 && reinterpret_cast<char *>(p) + binsizes[nunits] == memtop &&
      current_break() == memtop && (nunits >= 13 || busy[nunits] || nextf[nunits]) &&
      lesscore(nunits))
    return;

  std::memset(mem, MALLOC_MEMSET_FREED, p->mh_nbytes);
  if (busy[nunits]) {
    xsplit(p, nunits);
    return;
  }
  p->mh_state = BLOCK_FREE;
  set_busy(nunits);
  set_chain(p, nextf[nunits]);
  nextf[nunits] = p;
  clear_busy(nunits);
}

// The data bytes a block offers its caller: the request, less the offset of an aligned pointer.
std::size_t usable_bytes(void *mem) {
  malloc_block_header *p = header_of(mem);
  std::size_t offset = 0;
  if (p->mh_state == BLOCK_ALIGNED) {
    offset = p->mh_nbytes;
    p = header_of(static_cast<char *>(mem) - offset);
  }
  return p->mh_state == BLOCK_INUSE ? p->mh_nbytes - offset : 0;
}

void *internal_realloc(void *mem, std::size_t n, const char *file, int line) {
  if (n == 0) {
    internal_free(mem, file, line);
    return nullptr;
  }
  if (mem == nullptr)
    return internal_malloc(n, file, line);

  malloc_block_header *p = header_of(mem);
  if (p->mh_state == BLOCK_ALIGNED) {
    // Aligned blocks come from aligned_alloc and posix_memalign too, which may be resized; the
    // data moves to a plain block.
    check_realloc_block(header_of(static_cast<char *>(mem) - p->mh_nbytes), file, line);
    const std::size_t old = usable_bytes(mem);
    void *m = internal_malloc(n, file, line);
    if (m == nullptr)
      return nullptr;
    std::memcpy(m, mem, old < n ? old : n);
    internal_free(mem, file, line);
    return m;
  }

  check_realloc_block(p, file, line);
  const int nunits = p->mh_bucket;

  if (n > MAX_REQUEST) {
    errno = ENOMEM;
    return nullptr;
  }
  const std::uint64_t nbytes = allocated_bytes(n);
  if (nbytes <= binsizes[nunits] && nbytes > binsizes[nunits - 1]) {
    std::memset(data_of(p) + p->mh_nbytes, 0, sizeof(guard_t));
    p->mh_nbytes = static_cast<std::uint32_t>(n);
    set_end_guard(p);
    return mem;
  }

  void *m = internal_malloc(n, file, line);
  if (m == nullptr)
    return nullptr;
  const std::size_t old = p->mh_nbytes;
  std::memcpy(m, mem, old < n ? old : n);
  internal_free(mem, file, line);
  return m;
}

bool power_of_two(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

void *internal_memalign(std::size_t alignment, std::size_t size, const char *file, int line) {
  if (!power_of_two(alignment)) {
    errno = EINVAL;
    return nullptr;
  }
  if (size > MAX_REQUEST || alignment > MAX_REQUEST - size) {
    errno = ENOMEM;
    return nullptr;
  }
  char *ptr = static_cast<char *>(internal_malloc(size + alignment, file, line));
  if (ptr == nullptr)
    return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(ptr);
  if (address % alignment == 0)
    return ptr;
  char *aligned = ptr + (alignment - address % alignment);
  malloc_block_header *p = header_of(aligned);
  p->mh_state = BLOCK_ALIGNED;
  p->mh_nbytes = static_cast<std::uint32_t>(aligned - ptr);
  return aligned;
}

void *internal_valloc(std::size_t size, const char *file, int line) {
  return internal_memalign(getpagesize(), size, file, line);
}

void *internal_calloc(std::size_t count, std::size_t size, const char *file, int line) {
  std::size_t total;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  void *mem = internal_malloc(total, file, line);
  if (mem)
    std::memset(mem, 0, total);
  return mem;
}

void internal_cfree(void *mem, const char *file, int line) { internal_free(mem, file, line); }

} // namespace

void *sh_malloc(std::size_t bytes, const char *file, int line) {
  heap_guard guard;
  return internal_malloc(bytes, file, line);
}

void *sh_realloc(void *mem, std::size_t bytes, const char *file, int line) {
  heap_guard guard;
  return internal_realloc(mem, bytes, file, line);
}

void sh_free(void *mem, const char *file, int line) {
  heap_guard guard;
  internal_free(mem, file, line);
}

void *sh_calloc(std::size_t count, std::size_t size, const char *file, int line) {
  heap_guard guard;
  return internal_calloc(count, size, file, line);
}

void *sh_memalign(std::size_t alignment, std::size_t size, const char *file, int line) {
  heap_guard guard;
  return internal_memalign(alignment, size, file, line);
}

void *sh_valloc(std::size_t size, const char *file, int line) {
  heap_guard guard;
  return internal_valloc(size, file, line);
}

void sh_cfree(void *mem, const char *file, int line) {
  heap_guard guard;
  internal_cfree(mem, file, line);
}

// The C library's names, so that every library in the process allocates here too. Beside the
// classic set come the aligned and size-query calls that the C and C++ runtimes use, so that no
// block of this heap ever reaches the platform's allocator or the other way round.
extern "C" {

void *malloc(std::size_t bytes) noexcept {
  heap_guard guard;
  return internal_malloc(bytes, nullptr, 0);
}

void free(void *mem) noexcept {
  heap_guard guard;
  internal_free(mem, nullptr, 0);
}

void *realloc(void *mem, std::size_t bytes) noexcept {
  heap_guard guard;
  return internal_realloc(mem, bytes, nullptr, 0);
}

void *calloc(std::size_t count, std::size_t size) noexcept {
  heap_guard guard;
  return internal_calloc(count, size, nullptr, 0);
}

void *memalign(std::size_t alignment, std::size_t size) noexcept {
  heap_guard guard;
  return internal_memalign(alignment, size, nullptr, 0);
}

void *valloc(std::size_t size) noexcept {
  heap_guard guard;
  return internal_valloc(size, nullptr, 0);
}

void cfree(void *mem) noexcept {
  heap_guard guard;
  internal_cfree(mem, nullptr, 0);
}

void *pvalloc(std::size_t size) noexcept {
  const std::size_t page = getpagesize();
  if (size > MAX_REQUEST) {
    errno = ENOMEM;
    return nullptr;
  }
  heap_guard guard;
  return internal_valloc((size + page - 1) / page * page, nullptr, 0);
}

void *aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  heap_guard guard;
  return internal_memalign(alignment, size, nullptr, 0);
}

int posix_memalign(void **memptr, std::size_t alignment, std::size_t size) noexcept {
  if (!power_of_two(alignment) || alignment % sizeof(void *) != 0)
    return EINVAL;
  const int saved_errno = errno;
  void *mem;
  {
    heap_guard guard;
    mem = internal_memalign(alignment, size, nullptr, 0);
  }
  errno = saved_errno;
  if (mem == nullptr)
    return ENOMEM;
  *memptr = mem;
  return 0;
}

void *reallocarray(void *mem, std::size_t count, std::size_t size) noexcept {
  std::size_t total;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  heap_guard guard;
  return internal_realloc(mem, total, nullptr, 0);
}

std::size_t malloc_usable_size(void *mem) noexcept {
  if (mem == nullptr)
    return 0;
  heap_guard guard;
  return usable_bytes(mem);
}

} // extern "C"

#else

// The sanitizers bring their own allocator, which must see every block: the located entry points
// lead straight to the platform's.
void *sh_malloc(std::size_t bytes, const char *, int) { return std::malloc(bytes); }

void *sh_realloc(void *mem, std::size_t bytes, const char *, int) {
  return std::realloc(mem, bytes);
}

void sh_free(void *mem, const char *, int) { std::free(mem); }

void *sh_calloc(std::size_t count, std::size_t size, const char *, int) {
  return std::calloc(count, size);
}

void *sh_memalign(std::size_t alignment, std::size_t size, const char *, int) {
  return memalign(alignment, size);
}

void *sh_valloc(std::size_t size, const char *, int) { return valloc(size); }

void sh_cfree(void *mem, const char *, int) { std::free(mem); }

#endif

void malloc_debug_dummy() {
  static const char text[] = "malloc_debug_dummy\n";
  [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, text, sizeof text - 1);
}
