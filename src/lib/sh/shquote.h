// Quoting of arbitrary text as shell input that reads back as the same text, and the tests
// that tell whether text needs it.
#pragma once

#include <array>
#include <string>
#include <string_view>

// The bytes that sh_backslash_quote escapes by default (1 = escape), indexed by byte value:
// TAB, newline, space and ! " $ & ' ( ) * , ; < > ? [ \ ] ^ ` { | }.
inline constexpr std::array<char, 256> bstab = [] {
  std::array<char, 256> table{};
  for (unsigned char c : std::string_view("\t\n !\"$&'()*,;<>?[\\]^`{|}"))
    table[c] = 1;
  return table;
}();

std::string sh_single_quote(std::string_view string);
std::string sh_double_quote(std::string_view string);
// The string between double quotes; with flags non-zero each embedded double quote is escaped.
std::string sh_mkdoublequoted(std::string_view s, int flags);
std::string sh_un_double_quote(std::string_view string);
// A backslash before each byte marked in `table` (null: bstab) and before a leading '#';
// with flags & 1 also before a '~' at the start or right after ':' or '='.
std::string sh_backslash_quote(std::string_view string, const char *table, int flags);
std::string sh_backslash_quote_for_double_quotes(std::string_view string);
int sh_contains_shell_metas(std::string_view string);
int sh_contains_quotes(std::string_view string);
