// Copying everything readable from one descriptor to another.
#pragma once

#include <string_view>

// 0 at end of file, -1 after a read or write error. `fn` names the input for callers that
// report errors themselves.
int zcatfd(int fd, int ofd, std::string_view fn);
