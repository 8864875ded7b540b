// Quick tests on patterns that let their callers avoid work: where a match may start, how long
// every match is, whether an extended group begins, and where the directory part ends.
#pragma once

#include <cstddef>
#include <cwchar>
#include <string_view>

// 1 when the pattern begins with one of ? * + @ ! followed by "(".
int extglob_pattern_p(std::string_view pat);
int extglob_pattern_p(std::wstring_view pat);

// 1 when a match of the pattern may begin at the first character of `string`, else 0; an
// empty string gives 0. No case folding is done.
int match_pattern_char(const char *pat, const char *string);
int match_pattern_wchar(const wchar_t *pat, const wchar_t *string);

// The number of characters that every match of the pattern has, or -1 when matches may
// differ in length; 0 for the empty pattern. `max` is not used.
int umatchlen(const char *pat, std::size_t max);
int wmatchlen(const wchar_t *pat, std::size_t max);

// The last `dirsep` of the pattern outside extended groups, or null.
const char *glob_dirscan(const char *pat, int dirsep);
