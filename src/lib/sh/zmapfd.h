// Reading a descriptor to its end into one string.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// The number of bytes read, with the text in *ostr when ostr is given; -1 after a read
// error, with *ostr emptied. `fn` names the input for callers that report errors themselves.
ssize_t zmapfd(int fd, std::string *ostr, std::string_view fn);
