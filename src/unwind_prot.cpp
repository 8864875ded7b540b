// The unwind-protect stack: shell state to restore and clean-ups to run when nested work is left
// by a jump to the top level. Every change holds immediate interrupt handling off.
#include "unwind_prot.h"

#include <cstring>
#include <exception>
#include <type_traits>
#include <vector>

#include "error.h"

namespace {

inline constexpr int UW_CLEANUP = 0;  // a function and its argument
inline constexpr int UW_CALLABLE = 1; // a small callable kept in the entry
inline constexpr int UW_SAVED = 2;    // bytes to copy back to an address
inline constexpr int UW_FRAME = 3;    // a frame marker

// Entries are plain data kept in one growing array, so that pushing and popping them on every
// function call and builtin costs no allocation; they are kept small, since each is copied in
// and out.
struct unwind_entry {
  int kind = UW_FRAME;
  unsigned size = 0; // of a saved value
  union {
    unwind_cleanup_func cleanup; // UW_CLEANUP
    unwind_detail::invoker call; // UW_CALLABLE
    void *address;               // UW_SAVED
    const char *tag;             // UW_FRAME
  };
  union {
    void *argument;            // UW_CLEANUP
    unsigned long long serial; // UW_FRAME
  };
  unwind_detail::invoker frame_call = nullptr; // UW_FRAME: the frame's own clean-up, or null
  alignas(std::max_align_t) unsigned char bytes[UNWIND_INLINE_SIZE];
};
static_assert(std::is_trivially_copyable_v<unwind_entry>);

// The newest entry last.
std::vector<unwind_entry> unwind_protect_list;
unsigned long long last_frame_serial = 0;
// How many times every entry was run, and dropped, at once (counted round, since only a change
// between two looks counts).
std::uint32_t whole_stack_runs = 0;
std::uint32_t whole_stack_clears = 0;

// Copies a saved value or a clean-up's state into an entry; the usual sizes are copied inline.
void copy_bytes(void *to, const void *from, std::size_t size) {
  if (size == sizeof(void *))
    std::memcpy(to, from, sizeof(void *));
  else if (size == 2 * sizeof(void *))
    std::memcpy(to, from, 2 * sizeof(void *));
  else if (size == sizeof(int))
    std::memcpy(to, from, sizeof(int));
  else
    std::memcpy(to, from, size);
}

void push(const unwind_entry &e) {
  without_interrupts([&] { unwind_protect_list.push_back(e); });
}

unwind_entry pop() {
  unwind_entry e = unwind_protect_list.back();
  unwind_protect_list.pop_back();
  return e;
}

void run_entry(unwind_entry &e) {
  switch (e.kind) {
  case UW_CLEANUP:
    e.cleanup(e.argument);
    break;
  case UW_CALLABLE:
    e.call(e.bytes);
    break;
  case UW_SAVED:
    copy_bytes(e.address, e.bytes, e.size);
    break;
  case UW_FRAME:
    if (e.frame_call)
      e.frame_call(e.bytes);
    break;
  }
}

bool is_frame(const unwind_entry &e, unsigned long long serial) {
  return e.kind == UW_FRAME && e.serial == serial;
}

bool is_marker_for(const unwind_entry &e, const char *tag) {
  return e.kind == UW_FRAME && tag && std::strcmp(e.tag, tag) == 0;
}

// Runs entries until the marker `tag` (or the marker numbered `serial`, when given) has been
// passed, or all of them when neither is given. The entry is unlinked before it runs, so that a
// clean-up may itself push or pop entries.
void unwind_frame_run_internal(const char *tag, unsigned long long serial = 0) {
  bool found = false;
  while (!unwind_protect_list.empty()) {
    unwind_entry e = pop();
    run_entry(e);
    if (serial ? is_frame(e, serial) : is_marker_for(e, tag)) {
      found = true;
      break;
    }
  }
  if (tag && !found) {
    // Everything has run.
    whole_stack_runs++;
    internal_warning("unwind_frame_run: %s: frame not found", tag);
  }
}

void unwind_frame_discard_internal(const char *tag, unsigned long long serial = 0) {
  bool found = false;
  while (!unwind_protect_list.empty()) {
    unwind_entry e = pop();
    if (serial ? is_frame(e, serial) : is_marker_for(e, tag)) {
      found = true;
      break;
    }
  }
  if (!found) {
    // Everything is gone.
    whole_stack_clears++;
    internal_warning("unwind_frame_discard: %s: frame not found", tag);
  }
}

bool on_stack(unsigned long long serial) {
  // The frame sought is nearly always the newest one.
  for (auto it = unwind_protect_list.rbegin(); it != unwind_protect_list.rend(); ++it)
    if (is_frame(*it, serial))
      return true;
  return false;
}

} // namespace

void add_unwind_protect(unwind_cleanup_func cleanup, void *argument) {
  unwind_entry e;
  e.kind = UW_CLEANUP;
  e.cleanup = cleanup;
  e.argument = argument;
  push(e);
}

void unwind_detail::push_callable(invoker call, const void *state, std::size_t size) {
  unwind_entry e;
  e.kind = UW_CALLABLE;
  e.call = call;
  copy_bytes(e.bytes, state, size);
  push(e);
}

void unwind_detail::push_saved_memory(void *address, const void *value, std::size_t size) {
  unwind_entry e;
  e.kind = UW_SAVED;
  e.address = address;
  e.size = static_cast<unsigned>(size);
  copy_bytes(e.bytes, value, size);
  push(e);
}

void unwind_detail::insert_callable(const unwind_position &at, invoker call, const void *state,
                                    std::size_t size) {
  unwind_entry e;
  e.kind = UW_CALLABLE;
  e.call = call;
  copy_bytes(e.bytes, state, size);
  if (whole_stack_runs != at.runs || at.depth > unwind_protect_list.size()) {
    run_entry(e);
    return;
  }
  if (whole_stack_clears != at.clears)
    return;
  without_interrupts([&] {
    unwind_protect_list.insert(
        unwind_protect_list.begin() + static_cast<std::ptrdiff_t>(at.depth), e);
  });
}

unwind_position unwind_protect_position() {
  return {unwind_protect_list.size(), whole_stack_runs, whole_stack_clears};
}

void begin_unwind_frame(const char *tag) { unwind_detail::push_frame(tag); }

unsigned long long unwind_detail::push_frame(const char *tag, invoker call, const void *state,
                                             std::size_t size) {
  unwind_entry e;
  e.kind = UW_FRAME;
  e.tag = tag;
  e.serial = ++last_frame_serial;
  e.frame_call = call;
  if (call)
    copy_bytes(e.bytes, state, size);
  push(e);
  return e.serial;
}

void unwind_detail::close_frame(unsigned long long serial, const char *tag, bool run) {
  without_interrupts([=] {
    // Most frames are closed with nothing pushed above them left.
    if (!unwind_protect_list.empty() && is_frame(unwind_protect_list.back(), serial)) {
      unwind_entry e = pop();
      if (run)
        run_entry(e);
      return;
    }
    if (!on_stack(serial))
      return;
    if (run)
      unwind_frame_run_internal(tag, serial);
    else
      unwind_frame_discard_internal(tag, serial);
  });
}

void run_unwind_frame(const char *tag) {
  if (!unwind_protect_list.empty())
    without_interrupts([tag] { unwind_frame_run_internal(tag); });
}

void discard_unwind_frame(const char *tag) {
  if (!unwind_protect_list.empty())
    without_interrupts([tag] { unwind_frame_discard_internal(tag); });
}

void remove_unwind_protect() {
  if (!unwind_protect_list.empty())
    without_interrupts([] { pop(); });
}

void run_unwind_protects() {
  whole_stack_runs++;
  if (!unwind_protect_list.empty())
    without_interrupts([] { unwind_frame_run_internal(nullptr); });
}

void clear_unwind_protect_list(int) {
  whole_stack_clears++;
  if (!unwind_protect_list.empty())
    without_interrupts([] { unwind_protect_list.clear(); });
}

int have_unwind_protects() { return unwind_protect_list.empty() ? 0 : 1; }

unwind_frame::unwind_frame(const char *tag, int on_normal_exit)
    : tag_(tag), serial_(unwind_detail::push_frame(tag)), on_normal_exit_(on_normal_exit),
      uncaught_at_entry_(std::uncaught_exceptions()) {}

unwind_frame::unwind_frame(const char *tag, int on_normal_exit, unwind_detail::invoker call,
                           const void *state, std::size_t size)
    : tag_(tag), serial_(unwind_detail::push_frame(tag, call, state, size)),
      on_normal_exit_(on_normal_exit), uncaught_at_entry_(std::uncaught_exceptions()) {}

unwind_frame::~unwind_frame() noexcept(false) {
  // A jump on its way to a catch point leaves the frame for the catcher, which runs it.
  if (!open_ || std::uncaught_exceptions() > uncaught_at_entry_)
    return;
  if (on_normal_exit_ == UF_RUN)
    run();
  else
    discard();
}

void unwind_frame::run() {
  open_ = false;
  unwind_detail::close_frame(serial_, tag_, true);
}

void unwind_frame::discard() {
  open_ = false;
  unwind_detail::close_frame(serial_, tag_, false);
}

bool unwind_frame::on_stack() const { return open_ && unwind_detail::frame_on_stack(serial_); }

bool unwind_detail::frame_on_stack(unsigned long long serial) { return on_stack(serial); }
