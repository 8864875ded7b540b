// Aliases: the alias table, definition, lookup, removal, listing, and whole-line expansion.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hashlib.h"

inline constexpr int AF_EXPAND_NEXT = 0x1;
inline constexpr int AF_BEING_EXPANDED = 0x2;

struct alias {
  std::string name;
  std::string value;
  unsigned char flags = 0;
};

// Null until the first definition and after delete_all_aliases; the table owns the records.
extern std::unique_ptr<hash_table<std::unique_ptr<alias>>> aliases;
extern int expand_aliases;

void initialize_aliases();
alias *find_alias(std::string_view name);
const std::string *get_alias_value(std::string_view name);
std::optional<std::string> alias_expand_word(std::string_view name);
void add_alias(std::string_view name, std::string_view value);
int remove_alias(std::string_view name);
void delete_all_aliases();
// The records (not copies) sorted by name; empty when there are none.
std::vector<alias *> all_aliases();
std::string alias_expand(std::string_view line);
