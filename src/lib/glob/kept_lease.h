// Room kept from one use to the next: a vector or table that a loop would otherwise grow anew
// every round, and whose room the allocator would hand back to the system and fault in again.
#pragma once

#include <utility>

// A value taken, empty, from the slot where its last user left it, and put back when the lease
// ends unless `keep` finds it grown too large to hold on to. A lease taken while another holds
// the slot's value starts from nothing.
template <class T> class [[nodiscard]] kept_lease {
public:
  kept_lease(T &slot, bool (*keep)(const T &)) : slot_(slot), keep_(keep), value_(std::move(slot)) {
    value_.clear();
  }
  ~kept_lease() {
    if (keep_(value_)) {
      value_.clear();
      slot_ = std::move(value_);
    }
  }
  kept_lease(const kept_lease &) = delete;
  kept_lease &operator=(const kept_lease &) = delete;
  T &get() noexcept { return value_; }

private:
  T &slot_;
  bool (*keep_)(const T &);
  T value_;
};
