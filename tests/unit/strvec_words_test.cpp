// String vectors and word lists: conversion both ways, leading slots and start indices.
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "command.h"
#include "lib/sh/strvec.h"
#include "make_cmd.h"

namespace {

// Builds linked word lists and converts them to string vectors and counted lists and back again,
// comparing the texts. Leading slots asked for on the way out come first as empty strings and are
// included in the reported count. On the way back a start index skips them, so the two arguments
// have to agree for a round trip.
std::unique_ptr<word_list> words(std::initializer_list<const char *> items) {
  std::unique_ptr<word_list> list;
  // Runs backwards because each new node takes the list so far as its tail, so the last item has
  // to be added first.
  for (auto it = std::rbegin(items); it != std::rend(items); ++it)
    list = make_word_list(make_bare_word(*it), std::move(list));
  return list;
}

std::vector<std::string> texts_of(const word_list *list) {
  std::vector<std::string> out;
  // Walks by raw pointer and takes no ownership, so callers can still use the list afterwards.
  for (; list; list = list->next.get())
    out.push_back(list->word->text);
  return out;
}

TEST(StrvecWordsTest, FromWordListLeavesLeadingSlots) {
  // Starts at -1 so that a count that was not written would show.
  int count = -1;
  string_vector v = strvec_from_word_list(nullptr, 1, 2, &count);
  EXPECT_EQ(v, (string_vector{"", ""}));
  EXPECT_EQ(count, 2);
  auto list = words({"a", "b"});
  v = strvec_from_word_list(list.get(), 0, 1, &count);
  EXPECT_EQ(v, (string_vector{"", "a", "b"}));
  // One leading slot plus two words makes 3.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(texts_of(list.get()), (std::vector<std::string>{"a", "b"}));
}

TEST(StrvecWordsTest, ToWordListFromAStartIndex) {
  string_vector v = {"x", "y", "z"};
  // A start index equal to the size leaves nothing to convert, so the result is null and not an
  // empty node.
  EXPECT_EQ(strvec_to_word_list(v, 1, 3), nullptr);
  string_vector empty;
  EXPECT_EQ(strvec_to_word_list(empty, 1, 0), nullptr);
  auto copied = strvec_to_word_list(v, 1, 1);
  EXPECT_EQ(texts_of(copied.get()), (std::vector<std::string>{"y", "z"}));
  EXPECT_EQ(v, (string_vector{"x", "y", "z"}));
  auto taken = strvec_to_word_list(v, 0, 0);
  EXPECT_EQ(texts_of(taken.get()), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(taken->word->flags, 0);
}

TEST(StrvecWordsTest, StrlistConversions) {
  int count = -1;
  // Unlike the vector form above, a null list gives no result object, and the count is still set
  // to 0.
  EXPECT_EQ(strlist_from_word_list(nullptr, 1, 0, &count), nullptr);
  EXPECT_EQ(count, 0);
  auto list = words({"p", "q"});
  auto sl = strlist_from_word_list(list.get(), 1, 1, &count);
  ASSERT_TRUE(sl);
  EXPECT_EQ(sl->used, 3);
  EXPECT_EQ(sl->slots, 3);
  EXPECT_EQ(count, 3);
  // Starting at 1 steps over the empty leading slot, so the original two words return.
  auto back = strlist_to_word_list(sl.get(), 1, 1);
  EXPECT_EQ(texts_of(back.get()), (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(strlist_to_word_list(nullptr, 1, 0), nullptr);
}

} // namespace
