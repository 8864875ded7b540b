// Writing a whole buffer to a descriptor without stdio.
#pragma once

#include <cstddef>
#include <sys/types.h>

// Writes all of buf, running the quit check before each retry after EINTR; the count on
// success, -1 on error. A descriptor that
// keeps taking nothing gets three more chances, then the bytes written so far are returned.
ssize_t zwrite(int fd, const char *buf, std::size_t nb);
