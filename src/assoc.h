// Associative arrays: string keys with string values kept in the shell's generic hash
// table; every listing follows the table's bucket and chain order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hashlib.h"

struct word_list;

// The value of an associative variable: key to value string (or none).
using assoc_table = hash_table<std::optional<std::string>>;
using assoc_ptr = std::unique_ptr<assoc_table>;

// Keys are handed over: the table keeps them when the entry is new.
int assoc_insert(assoc_table *h, std::string key, std::optional<std::string_view> value);
std::optional<std::string> assoc_replace(assoc_table *h, std::string key,
                                         std::optional<std::string_view> value);
void assoc_remove(assoc_table *h, std::string_view key);
const std::string *assoc_reference(assoc_table *h, std::string_view key);
void assoc_flush(assoc_table *h);
void assoc_dispose(assoc_ptr h);

assoc_table *assoc_quote(assoc_table *h);
assoc_table *assoc_quote_escapes(assoc_table *h);
assoc_table *assoc_dequote(assoc_table *h);
assoc_table *assoc_dequote_escapes(assoc_table *h);
assoc_table *assoc_remove_quoted_nulls(assoc_table *h);

std::unique_ptr<word_list> assoc_to_word_list_internal(assoc_table *h, int which);
std::unique_ptr<word_list> assoc_to_word_list(assoc_table *h);
std::unique_ptr<word_list> assoc_keys_to_word_list(assoc_table *h);
std::optional<std::string> assoc_to_string(assoc_table *h, std::string_view sep, int quoted);
std::optional<std::string> assoc_to_assign(assoc_table *h, int quoted);

std::optional<std::string> assoc_subrange(assoc_table *h, int64_t start, int64_t nelem, int starsub,
                                          int quoted);
std::optional<std::string> assoc_patsub(assoc_table *h, std::string_view pat, std::string_view rep,
                                        int mflags);
std::optional<std::string> assoc_modcase(assoc_table *h, std::optional<std::string_view> pat,
                                         int modop, int mflags);
