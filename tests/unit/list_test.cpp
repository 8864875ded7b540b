// The list templates on both kinds of singly linked record: owning (unique_ptr) and plain links.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "list.h"

namespace {

// Checks list_reverse, list_append, list_length and the release of long lists on two record types,
// one linked by unique_ptr and one by plain pointers. make_owned builds an owning chain from a
// vector, and values_of flattens either kind into a vector, so results compare as plain sequences.
// The owning record's destructor first hands its tail to list_release; the default unique_ptr
// destruction would nest one destructor call per record, too deep for the million-record test.
struct owned_node {
  std::unique_ptr<owned_node> next;
  int value = 0;
  ~owned_node() { list_release(next); }
};

struct plain_node {
  plain_node *next = nullptr;
  int value = 0;
};

// Walks the values backwards and pushes each at the front: {1, 2, 3} links 3, then 2, then 1, so
// the list reads 1, 2, 3. An empty vector gives null.
std::unique_ptr<owned_node> make_owned(const std::vector<int> &values) {
  std::unique_ptr<owned_node> head;
  for (auto it = values.rbegin(); it != values.rend(); ++it) {
    auto n = std::make_unique<owned_node>();
    n->value = *it;
    n->next = std::move(head);
    head = std::move(n);
  }
  return head;
}

template <class T> std::vector<int> values_of(const T *list) {
  std::vector<int> v;
  for (; list; list = list_detail::next_of(list))
    v.push_back(list->value);
  return v;
}

TEST(List, OwnedReverseLengthAppend) {
  const std::vector<std::vector<int>> inputs = {{}, {1}, {1, 2}, {1, 2, 3, 4, 5}};
  for (const auto &in : inputs) {
    auto list = list_reverse(make_owned(in));
    EXPECT_EQ(values_of(list.get()), std::vector<int>(in.rbegin(), in.rend()));
    EXPECT_EQ(list_length(list.get()), static_cast<int>(in.size()));
  }
  auto one = list_reverse(make_owned({7}));
  EXPECT_EQ(one->next, nullptr);

  EXPECT_EQ(values_of(list_append(make_owned({1, 2}), make_owned({3})).get()),
            (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(values_of(list_append(make_owned({}), make_owned({3})).get()), (std::vector<int>{3}));
  EXPECT_EQ(values_of(list_append(make_owned({1}), nullptr).get()), (std::vector<int>{1}));
  EXPECT_EQ(list_length<owned_node>(nullptr), 0);
}

TEST(List, PlainReverseLengthAppend) {
  plain_node n[4];
  for (int i = 0; i < 4; i++) {
    n[i].value = i;
    n[i].next = i < 3 ? &n[i + 1] : nullptr;
  }
  plain_node *list = list_reverse(&n[0]);
  EXPECT_EQ(list, &n[3]);
  EXPECT_EQ(values_of(list), (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(list_length(list), 4);
  EXPECT_EQ(list_reverse<plain_node>(nullptr), nullptr);

  plain_node a, b;
  a.value = 10;
  b.value = 20;
  EXPECT_EQ(list_append<plain_node>(nullptr, &b), &b);
  EXPECT_EQ(list_append<plain_node>(&a, nullptr), &a);
  EXPECT_EQ(a.next, nullptr);
  // The list now runs from n[3] to n[0], so a is linked behind n[0] and the head stays the same.
  EXPECT_EQ(list_append(list, &a), list);
  EXPECT_EQ(values_of(list), (std::vector<int>{3, 2, 1, 0, 10}));
}

TEST(List, AMillionRecordsAreReleasedIteratively) {
  std::unique_ptr<owned_node> head;
  for (int i = 0; i < 1000000; i++) {
    auto n = std::make_unique<owned_node>();
    n->next = std::move(head);
    head = std::move(n);
  }
  EXPECT_EQ(list_length(head.get()), 1000000);
  // Reversing must keep the whole chain owned, and the reset then releases it from the new head.
  head = list_reverse(std::move(head));
  head.reset();
}

} // namespace
