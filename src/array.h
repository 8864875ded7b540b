// Indexed arrays: sparse arrays of strings keyed by 64-bit indices, kept as a sorted
// circular list behind a sentinel, with a one-element lookup cache shared by all arrays.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record_cache.h"

struct word_list;

struct array_element {
  int64_t index = 0;
  std::optional<std::string> value;
  array_element *next = nullptr;
  array_element *prev = nullptr;

  static void *operator new(std::size_t size) { return record_cache<array_element>::take(size); }
  static void operator delete(void *p) noexcept { record_cache<array_element>::give(p); }
};

// Detached elements (from array_remove or array_shift) form a chain through `next`
// ending in null; the deleter frees the whole chain without recursing.
struct array_element_chain_deleter {
  void operator()(array_element *e) const;
};
using array_element_ptr = std::unique_ptr<array_element, array_element_chain_deleter>;

struct array {
  int kind = 0;
  int64_t max_index = -1;
  int element_count = 0;
  array_element *head; // sentinel: index -1, no value

  array();
  ~array();
  array(const array &) = delete;
  array &operator=(const array &) = delete;
};
using array_ptr = std::unique_ptr<array>;

inline bool array_empty(const array *a) { return a->element_count == 0; }
inline int array_num_elements(const array *a) { return a->element_count; }
inline int64_t array_max_index(const array *a) { return a->max_index; }
inline array_element *array_first_element(const array *a) { return a->head->next; }
inline array_element *array_last_element(const array *a) { return a->head->prev; }

array_ptr array_create();
array *array_flush(array *a);
void array_dispose(array_ptr a);
array_ptr array_copy(const array *a);
array_ptr array_slice(const array *a, const array_element *s, const array_element *e);
void array_walk(array *a, int (*func)(array_element *, void *), void *data);

array_element_ptr array_create_element(int64_t index, std::optional<std::string_view> value);
void array_dispose_element(array_element_ptr e);

int array_insert(array *a, int64_t i, std::optional<std::string_view> v);
array_element_ptr array_remove(array *a, int64_t i);
// Index arithmetic wraps as the shell's arithmetic does, so it never overflows; a sum whose true
// value is in range (the last index plus a negative offset) comes out exact.
inline int64_t index_add(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

const std::string *array_reference(array *a, int64_t i);

array_element_ptr array_shift(array *a, int n, int flags);
int array_rshift(array *a, int n, std::optional<std::string_view> v);
array_element_ptr array_unshift_element(array *a);
int array_shift_element(array *a, std::optional<std::string_view> v);

array *array_quote(array *a);
array *array_quote_escapes(array *a);
array *array_dequote(array *a);
array *array_dequote_escapes(array *a);
array *array_remove_quoted_nulls(array *a);

std::unique_ptr<word_list> array_to_word_list(const array *a);
std::unique_ptr<word_list> array_keys_to_word_list(const array *a);
array_ptr array_from_word_list(const word_list *list);
array *array_assign_list(array *a, const word_list *list);
std::vector<std::string> array_to_argv(const array *a);
std::optional<std::string> array_to_string(const array *a, std::string_view sep, int quoted);
std::optional<std::string> array_to_string_internal(const array_element *start,
                                                    const array_element *end, std::string_view sep,
                                                    int quoted);
std::optional<std::string> array_to_assign(const array *a, int quoted);

// The separator of a whole-array expansion: exactly the first character of IFS when joined as
// for "$*", else that character or a blank when quoted, and a blank otherwise.
std::string array_join_separator(bool star_join, bool quoted);
std::optional<std::string> array_subrange(const array *a, int64_t start, int64_t nelem, int starsub,
                                          int quoted);
std::optional<std::string> array_patsub(const array *a, std::string_view pat, std::string_view rep,
                                        int mflags);
std::optional<std::string> array_modcase(const array *a, std::optional<std::string_view> pat,
                                         int modop, int mflags);
