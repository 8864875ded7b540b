// The status of a mailbox for the mail checker: a plain mail file as stat gives it, a
// maildir (a directory with cur, new and tmp) as one regular file holding all its messages.
#pragma once

#include <string>
#include <sys/stat.h>

// stat of path, except that a maildir is reported as a regular file whose size is the total
// of its messages, whose block count is the number of messages, and whose times are those of
// the newest message. An unchanged new/ directory gives the answer of the last scan again.
int mailstat(const std::string &path, struct stat *st);
