// Programmable completion: the cached item lists of names that completion offers.
#pragma once

inline constexpr int LIST_DIRTY = 0x1;

struct itemlist {
  int flags = 0;
};

extern itemlist it_aliases;
// The shell-function names.
extern itemlist it_functions;

// The list is rebuilt from its source before its next use.
void set_itemlist_dirty(itemlist *it);
