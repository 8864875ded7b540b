// The unwind-protect stack: shell state to restore and clean-ups to run when nested work is left
// by a jump to the top level (memory is released by its owners; this is for globals and the like).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "sig.h"

using unwind_cleanup_func = void (*)(void *);

// Room an entry has for a saved value or a clean-up's captured state.
inline constexpr std::size_t UNWIND_INLINE_SIZE = 2 * sizeof(void *);

// Pushes a clean-up that calls `cleanup(argument)` when its entry runs.
void add_unwind_protect(unwind_cleanup_func cleanup, void *argument);

namespace unwind_detail {
using invoker = void (*)(void *state);
void push_callable(invoker call, const void *state, std::size_t size);
void push_saved_memory(void *address, const void *value, std::size_t size);
// The frame-guard side: a marker known by a serial number that is never reused, so that a guard
// never touches a frame that someone else has already run or discarded, nor another frame with
// the same tag.
unsigned long long push_frame(const char *tag, invoker call = nullptr, const void *state = nullptr,
                              std::size_t size = 0);
void close_frame(unsigned long long serial, const char *tag, bool run);
bool frame_on_stack(unsigned long long serial);
template <class F> void call(void *state) { (*static_cast<F *>(state))(); }
} // namespace unwind_detail

// Pushes a clean-up given as a small callable (a lambda capturing a pointer or two).
template <class F>
requires std::is_trivially_copyable_v<F> && std::is_invocable_v<F &> &&
    (sizeof(F) <= UNWIND_INLINE_SIZE) &&
    (alignof(F) <= alignof(std::max_align_t)) void add_unwind_protect(F cleanup) {
  unwind_detail::push_callable(&unwind_detail::call<F>, &cleanup, sizeof(F));
}

// Pushes a snapshot of the object at `address` (an int or pointer global and the like); when its
// entry runs, the object gets the value it had now.
template <class T>
requires std::is_trivially_copyable_v<T> &&
    (!std::is_const_v<T>)&&(sizeof(T) <= UNWIND_INLINE_SIZE) void unwind_protect_mem(T *address) {
  unwind_detail::push_saved_memory(address, address, sizeof(T));
}

// A place on the stack, taken by unwind_protect_position(): the number of entries then, and how
// many times every entry had been run, or dropped, at once (by run_unwind_protects and
// clear_unwind_protect_list).
struct unwind_position {
  std::size_t depth;
  std::uint32_t runs;
  std::uint32_t clears;
};
unwind_position unwind_protect_position();

namespace unwind_detail {
void insert_callable(const unwind_position &at, invoker call, const void *state, std::size_t size);
} // namespace unwind_detail

// Places a clean-up on the stack where an entry pushed at `at` would be now: beneath the entries
// pushed since. A block that restores its state itself on the normal road calls this only when a
// jump leaves it, so that its catcher restores the state in the turn a pushed entry would have
// had. When that entry's turn has come meanwhile (every entry was run, or the stack was run down
// below that place), the clean-up runs at once; when every entry was dropped, it is dropped.
template <class F>
requires std::is_trivially_copyable_v<F> && std::is_invocable_v<F &> &&
    (sizeof(F) <= UNWIND_INLINE_SIZE) &&
    (alignof(F) <= alignof(std::max_align_t)) void add_unwind_protect_at(const unwind_position &at,
                                                                         F cleanup) {
  unwind_detail::insert_callable(at, &unwind_detail::call<F>, &cleanup, sizeof(F));
}

void begin_unwind_frame(const char *tag);
// Runs entries down to and including the marker `tag`.
void run_unwind_frame(const char *tag);
// Drops entries down to and including the marker `tag` without running them.
void discard_unwind_frame(const char *tag);
// Drops the newest entry without running it.
void remove_unwind_protect();
// Runs every entry.
void run_unwind_protects();
// Forgets every entry without running any (a new child drops its parent's entries this way).
// The entries are released whatever `free_entries` says.
void clear_unwind_protect_list(int free_entries);
int have_unwind_protects();

// Calls `f` with immediate interrupt handling held off.
template <class F> void without_interrupts(F &&f) {
  immediate_interrupts_suspended held;
  f();
}

// What an unwind_frame guard does with its frame when the block is left normally.
inline constexpr int UF_DISCARD = 0;
inline constexpr int UF_RUN = 1;

// Opens a frame and, when its block is left normally, discards or runs it as asked. When a jump
// to the top level passes through, the frame is left on the stack for the catcher to run; a
// frame that is no longer on the stack (a catcher ran it) is left alone.
class [[nodiscard]] unwind_frame {
public:
  unwind_frame(const char *tag, int on_normal_exit);
  // A frame whose marker holds a clean-up of its own: it runs when the frame is run, after the
  // entries pushed since, as an entry pushed first would; discarding the frame drops it.
  template <class F>
  requires std::is_trivially_copyable_v<F> && std::is_invocable_v<F &> &&
      (sizeof(F) <= UNWIND_INLINE_SIZE) &&
      (alignof(F) <= alignof(std::max_align_t))
          unwind_frame(const char *tag, int on_normal_exit, F cleanup)
      : unwind_frame(tag, on_normal_exit, &unwind_detail::call<F>, &cleanup, sizeof(F)) {}
  ~unwind_frame() noexcept(false);
  unwind_frame(const unwind_frame &) = delete;
  unwind_frame &operator=(const unwind_frame &) = delete;

  // Run or discard the frame now; the guard then does nothing more.
  void run();
  void discard();
  // Whether the frame is still on the stack (nobody else has run or discarded it).
  bool on_stack() const;

private:
  unwind_frame(const char *tag, int on_normal_exit, unwind_detail::invoker call, const void *state,
               std::size_t size);
  const char *tag_;
  unsigned long long serial_;
  int on_normal_exit_;
  int uncaught_at_entry_;
  bool open_ = true;
};
