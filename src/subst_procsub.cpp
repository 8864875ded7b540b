// Interim: unlink_fifo_list, with no process substitution ever started.
// Process substitution: <( ) and >( ) as pipes named through /dev/fd.
#include "subst.h"

void unlink_fifo_list() {}
