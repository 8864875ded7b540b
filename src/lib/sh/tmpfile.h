// Temporary files for here-documents and the commands fc edits: a writable directory, a name
// that cannot be guessed, and exclusive creation so that no existing file or link is opened.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// Use $TMPDIR when it names a writable directory of at most 1024 characters.
inline constexpr int TMPF_USE_TMPDIR = 0x1;
// Open read-write ("w+" for a stream) instead of write-only ("w").
inline constexpr int TMPF_READ_WRITE = 0x2;
// Mix a random number into the name instead of a running counter.
inline constexpr int TMPF_RANDOM_NAME = 0x4;

// A new empty file of mode 0600 named "DIR/ROOT-NUMBER" (root "shtmp" when none is given),
// open for writing; -1 with errno on failure. name receives the file's name, also after a
// failure.
int sh_mktmpfd(std::optional<std::string_view> nameroot, int flags, std::string *name);

// The file of sh_mktmpfd as a stream; null when the file or the stream cannot be made.
std::FILE *sh_mktmpfp(std::optional<std::string_view> nameroot, int flags, std::string *name);

// A name that did not exist when it was formed; the file is not created. None, with errno,
// when the directory cannot be examined.
std::optional<std::string> sh_mktmpname(std::optional<std::string_view> nameroot, int flags);

// The directory temporary files go to; not a copy, valid until TMPDIR changes.
const std::string &get_tmpdir(int flags);
// The first writable one of the system's temporary directories, chosen once; "." when none is.
const std::string &get_sys_tmpdir();
