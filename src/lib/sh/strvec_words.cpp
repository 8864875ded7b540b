// String vectors and counted string lists: conversion to and from word lists.
#include "command.h"
#include "lib/sh/strvec.h"
#include "list.h"
#include "make_cmd.h"

// Converts between linked word lists and string vectors, with the counted-list forms delegating to
// the vector forms and adding null handling and the counts. Going to a vector copies the text;
// going back either copies it or moves it out of the vector.
string_vector strvec_from_word_list(const word_list *list, int alloc, int starting_index, int *ip) {
  (void)alloc;
  int start = starting_index > 0 ? starting_index : 0;
  string_vector array;
  array.reserve(static_cast<std::size_t>(list_length(list) + start));
  // These empty slots count in *ip: a starting index of 2 with words a and b gives 4 entries.
  array.resize(static_cast<std::size_t>(start));
  for (; list; list = list->next.get())
    array.push_back(list->word->text);
  if (ip)
    *ip = static_cast<int>(array.size());
  return array;
}

std::unique_ptr<word_list> strvec_to_word_list(string_vector &array, int alloc,
                                               int starting_index) {
  std::size_t start = starting_index > 0 ? static_cast<std::size_t>(starting_index) : 0;
  if (start >= array.size())
    return nullptr;
  std::unique_ptr<word_list> list;
  // Built from the end so that prepending gives vector order without a reversal.
  for (std::size_t i = array.size(); i-- > start;) {
    std::unique_ptr<word_desc> w =
        alloc ? make_bare_word(array[i]) : make_bare_word(std::string_view());
    if (!alloc)
      w->text = std::move(array[i]);
    list = make_word_list(std::move(w), std::move(list));
  }
  return list;
}

std::unique_ptr<strlist> strlist_from_word_list(const word_list *list, int alloc,
                                                int starting_index, int *ip) {
  if (list == nullptr) {
    if (ip)
      *ip = 0;
    return nullptr;
  }
  auto sl = std::make_unique<strlist>();
  sl->strings = strvec_from_word_list(list, alloc, starting_index, ip);
  sl->used = static_cast<int>(sl->strings.size());
  sl->slots = sl->used;
  return sl;
}

std::unique_ptr<word_list> strlist_to_word_list(strlist *sl, int alloc, int starting_index) {
  if (sl == nullptr)
    return nullptr;
  // Without alloc the strings are emptied but stay in the list, so used does not change.
  return strvec_to_word_list(sl->strings, alloc, starting_index);
}
