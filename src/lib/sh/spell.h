// Spelling correction of directory paths for the cdspell and dirspell options: each
// component is replaced by the closest entry of its directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The corrected path, a copy when nothing needed correcting, or none when some component has
// no close entry.
std::optional<std::string> dirspell(std::string_view dirname);

// Builds the corrected form of oldname in newname: -1 when a component has no close entry,
// 0 when nothing changed, 1 when something was corrected.
int spname(std::string_view oldname, std::string &newname);

// The smallest distance (0 to 2) of an entry of dir (the current directory when empty) from
// guess, with that entry in best; 3 when no entry is close or dir cannot be read.
int mindist(const std::string &dir, std::string_view guess, std::string &best);

// How far the entry name cur is from the typed name: 0 equal, 1 two bytes swapped, 2 one byte
// wrong, missing or extra, 3 anything else.
int spdist(std::string_view cur, std::string_view typed);
