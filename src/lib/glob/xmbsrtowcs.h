// Multibyte to wide conversion for the pattern code: a backslash at a character start always
// converts as a backslash of its own, so that escapes survive in every locale.
#pragma once

#include <cstddef>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

// Converts src (up to its end or its first NUL) into *destp; with indicesp, entry i of the map
// is the byte offset of wide character i and the entry after the last character is the
// offset of the end. Gives the number of wide characters, or (size_t)-1 on an invalid or
// incomplete sequence, with both outs cleared.
std::size_t xdupmbstowcs(std::wstring *destp, std::vector<std::size_t> *indicesp,
                         std::string_view src);

// mbsrtowcs with the same backslash rule. Without a state the calls share a private one.
std::size_t xmbsrtowcs(wchar_t *dest, const char **srcp, std::size_t len, std::mbstate_t *ps);
