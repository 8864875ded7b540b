// Associative arrays: string keys with string values kept in the shell's generic hash
// table; every listing follows the table's bucket and chain order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct hash_table;
struct word_list;

// Keys are handed over: the table keeps them when the entry is new.
int assoc_insert(hash_table *h, std::string key, std::optional<std::string_view> value);
std::optional<std::string> assoc_replace(hash_table *h, std::string key,
                                         std::optional<std::string_view> value);
void assoc_remove(hash_table *h, std::string_view key);
const std::string *assoc_reference(hash_table *h, std::string_view key);
void assoc_flush(hash_table *h);

hash_table *assoc_quote(hash_table *h);
hash_table *assoc_quote_escapes(hash_table *h);
hash_table *assoc_dequote(hash_table *h);
hash_table *assoc_dequote_escapes(hash_table *h);
hash_table *assoc_remove_quoted_nulls(hash_table *h);

std::unique_ptr<word_list> assoc_to_word_list_internal(hash_table *h, int which);
std::unique_ptr<word_list> assoc_to_word_list(hash_table *h);
std::unique_ptr<word_list> assoc_keys_to_word_list(hash_table *h);
std::optional<std::string> assoc_to_string(hash_table *h, std::string_view sep, int quoted);
std::optional<std::string> assoc_to_assign(hash_table *h, int quoted);

std::optional<std::string> assoc_subrange(hash_table *h, int64_t start, int64_t nelem, int starsub,
                                          int quoted);
std::optional<std::string> assoc_patsub(hash_table *h, std::string_view pat, std::string_view rep,
                                        int mflags);
std::optional<std::string> assoc_modcase(hash_table *h, std::string_view pat, int modop,
                                         int mflags);
