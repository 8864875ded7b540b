// Programmable completion: the item lists that other units mark out of date.
#include "pcomplete.h"

itemlist it_aliases;
itemlist it_functions;

void set_itemlist_dirty(itemlist *it) { it->flags |= LIST_DIRTY; }
