// Backslash-escape translation ($'...', echo -e, printf) and its inverse, the $'...' form
// that reads back as arbitrary bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr int ANSIC_ECHO = 0x1;
inline constexpr int ANSIC_QUOTE_CTL = 0x2;
inline constexpr int ANSIC_DROP_BACKSLASH = 0x4;

// The text with its escapes translated (the result may hold NUL bytes); none for an empty
// text. With `sawc` given, \c ends the translation and sets *sawc to 1.
std::optional<std::string> ansicstr(std::string_view string, int flags, int *sawc);
// string[start, end) translated with ANSIC_QUOTE_CTL: the body of a $'...' word.
std::string ansiexpand(std::string_view string, int start, int end);
// The text in the $'...' form; none for an empty text. `flags` is not consulted.
std::optional<std::string> ansic_quote(std::string_view str, int flags);
// 1 when the text holds a character that is not printable.
int ansic_shouldquote(std::string_view string);
// 1 when the text, as wide characters, holds one that is not printable; 0 if it does not
// convert.
int ansic_wshouldquote(std::string_view string);
