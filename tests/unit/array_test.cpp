// Indexed array container: sparse insertion, removal, shifts, slices and the texts built
// from a whole array.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "array.h"
#include "command.h"
#include "variables.h"

namespace {

using cell = std::pair<std::int64_t, const char *>;

// Inserts the cells in the order given, so a test can pass them unsorted or repeat an index. A
// null pointer makes an element that exists but has no value.
array_ptr make_array(std::initializer_list<cell> cells) {
  array_ptr a = array_create();
  for (const cell &c : cells)
    array_insert(a.get(), c.first,
                 c.second ? std::optional<std::string_view>(c.second) : std::nullopt);
  return a;
}

// "index=value" for every element, in list order, checking the links both ways.
std::string dump(const array *a) {
  std::string out;
  int count = 0;
  // The list is circular and head is a sentinel without data, so the walk ends on returning to it.
  // For an empty array head->prev is head itself, whose index must then equal max_index, which is
  // -1.
  const array_element *prev = a->head;
  for (const array_element *e = a->head->next; e != a->head; e = e->next) {
    EXPECT_EQ(e->prev, prev);
    prev = e;
    if (!out.empty())
      out += ' ';
    out += std::to_string(e->index) + "=" + (e->value ? *e->value : "<null>");
    count++;
  }
  EXPECT_EQ(a->head->prev, prev);
  EXPECT_EQ(a->element_count, count);
  EXPECT_EQ(a->max_index, a->head->prev->index);
  return out;
}

// For runs taken out of an array, which end in a null pointer instead of leading back to a head.
std::string dump_chain(const array_element *e) {
  std::string out;
  for (; e; e = e->next) {
    if (!out.empty())
      out += ' ';
    out += std::to_string(e->index) + "=" + (e->value ? *e->value : "<null>");
  }
  return out;
}

// The second cell for index 2 replaces the first, so five cells leave four elements.
TEST(ArrayTest, InsertKeepsIndexOrderAndReplaces) {
  array_ptr a = make_array({{5, "five"}, {2, "two"}, {9, "nine"}, {2, "deux"}, {0, "zero"}});
  EXPECT_EQ(dump(a.get()), "0=zero 2=deux 5=five 9=nine");
  EXPECT_EQ(a->max_index, 9);
  EXPECT_EQ(array_insert(nullptr, 0, "x"), -1);
}

TEST(ArrayTest, ReferenceFindsOnlyExistingIndices) {
  array_ptr a = make_array({{1, "a"}, {4, "b"}, {7, nullptr}});
  ASSERT_NE(array_reference(a.get(), 4), nullptr);
  EXPECT_EQ(*array_reference(a.get(), 4), "b");
  EXPECT_EQ(array_reference(a.get(), 1) ? *array_reference(a.get(), 1) : "", "a");
  EXPECT_EQ(array_reference(a.get(), 3), nullptr);
  EXPECT_EQ(array_reference(a.get(), 8), nullptr);
  // Index 7 exists but holds no value, and the lookup answers as it does for a missing index.
  EXPECT_EQ(array_reference(a.get(), 7), nullptr);
  // After a miss the cache must not lead a later lookup astray.
  EXPECT_EQ(*array_reference(a.get(), 1), "a");
}

// Lookups alternate between two arrays, then an element is removed right after being looked up. A
// remembered position must not be used for the wrong array or lead to an element that is gone.
TEST(ArrayTest, CacheSurvivesInterleavedArrays) {
  array_ptr a = make_array({{0, "a0"}, {1, "a1"}, {2, "a2"}});
  array_ptr b = make_array({{0, "b0"}, {5, "b5"}});
  EXPECT_EQ(*array_reference(a.get(), 2), "a2");
  EXPECT_EQ(*array_reference(b.get(), 0), "b0");
  EXPECT_EQ(*array_reference(a.get(), 1), "a1");
  array_dispose_element(array_remove(a.get(), 1));
  EXPECT_EQ(*array_reference(a.get(), 2), "a2");
  array_insert(a.get(), 1, "again");
  EXPECT_EQ(dump(a.get()), "0=a0 1=again 2=a2");
  array_flush(b.get());
  EXPECT_EQ(array_reference(b.get(), 0), nullptr);
  EXPECT_EQ(*array_reference(a.get(), 0), "a0");
}

// max_index has to fall back to the last remaining element, from 8 to 3, and to -1 once the array
// is empty. The removed element comes back with its next link cleared.
TEST(ArrayTest, RemoveUpdatesMaxIndex) {
  array_ptr a = make_array({{0, "a"}, {3, "b"}, {8, "c"}});
  array_element_ptr e = array_remove(a.get(), 8);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->index, 8);
  EXPECT_EQ(*e->value, "c");
  EXPECT_EQ(e->next, nullptr);
  EXPECT_EQ(a->max_index, 3);
  EXPECT_FALSE(array_remove(a.get(), 5));
  array_remove(a.get(), 0);
  array_remove(a.get(), 3);
  EXPECT_EQ(a->max_index, -1);
  EXPECT_EQ(a->element_count, 0);
  EXPECT_FALSE(array_remove(a.get(), 3));
  // An emptied array fills again from the append path.
  array_insert(a.get(), 2, "x");
  EXPECT_EQ(dump(a.get()), "2=x");
}

// Each index drops by the shift count, and elements that would fall below 0 are returned as a
// chain: by 1, index 0 leaves while 5 and 6 become 4 and 5.
TEST(ArrayTest, ShiftLowersIndicesAndReturnsTheRemovedRun) {
  array_ptr a = make_array({{0, "a"}, {5, "b"}, {6, "c"}});
  array_element_ptr removed = array_shift(a.get(), 1, 0);
  EXPECT_EQ(dump_chain(removed.get()), "0=a");
  EXPECT_EQ(dump(a.get()), "4=b 5=c");

  array_ptr b = make_array({{0, "x"}, {1, "y"}});
  removed = array_shift(b.get(), 3, 0);
  EXPECT_EQ(dump_chain(removed.get()), "0=x 1=y");
  EXPECT_EQ(dump(b.get()), "");
  EXPECT_EQ(b->max_index, -1);

  array_ptr c = make_array({{0, "x"}, {1, "y"}, {2, "z"}});
  // With the flag 0x1 the elements are still removed, but nothing is returned.
  EXPECT_FALSE(array_shift(c.get(), 2, 0x1));
  EXPECT_EQ(dump(c.get()), "0=z");
  EXPECT_FALSE(array_shift(c.get(), 0, 0));
  EXPECT_EQ(dump(c.get()), "0=z");
}

// The result is the element count after the call. A shift by 1 moves 0 and 3 to 1 and 4, and "v"
// takes index 0, which makes 3.
TEST(ArrayTest, RightShiftMakesRoomAtTheFront) {
  array_ptr a = make_array({{0, "a"}, {3, "b"}});
  EXPECT_EQ(array_rshift(a.get(), 1, "v"), 3);
  EXPECT_EQ(dump(a.get()), "0=v 1=a 4=b");
  // A shift by 0 changes nothing, so "w" is not stored.
  EXPECT_EQ(array_rshift(a.get(), 0, "w"), 3);
  EXPECT_EQ(dump(a.get()), "0=v 1=a 4=b");
  // Without a value the elements move up by 2 and the front is left open.
  EXPECT_EQ(array_rshift(a.get(), 2, std::nullopt), 3);
  EXPECT_EQ(dump(a.get()), "2=v 3=a 6=b");

  array_ptr e = array_create();
  EXPECT_EQ(array_rshift(e.get(), 1, std::nullopt), 0);
  EXPECT_EQ(array_rshift(e.get(), 1, "v"), 1);
  EXPECT_EQ(dump(e.get()), "0=v");
}

// The callback adds the value before it returns -1, so "stop" is seen and "c" is not.
TEST(ArrayTest, WalkStopsAtTheFirstNegativeResult) {
  array_ptr a = make_array({{0, "a"}, {3, "stop"}, {9, "c"}});
  std::string seen;
  array_walk(
      a.get(),
      [](array_element *e, void *data) {
        *static_cast<std::string *>(data) += *e->value + ";";
        return *e->value == "stop" ? -1 : 0;
      },
      &seen);
  EXPECT_EQ(seen, "a;stop;");
}

// array_shift_element puts a value at index 0 and moves the others up, returning the new count;
// array_unshift_element takes it out again and moves them back down.
TEST(ArrayTest, OneElementShiftsBothWays) {
  array_ptr a = make_array({{0, "a"}, {2, "b"}});
  EXPECT_EQ(array_shift_element(a.get(), "new"), 3);
  EXPECT_EQ(dump(a.get()), "0=new 1=a 3=b");
  array_element_ptr first = array_unshift_element(a.get());
  EXPECT_EQ(dump_chain(first.get()), "0=new");
  EXPECT_EQ(dump(a.get()), "0=a 2=b");
}

TEST(ArrayTest, CopyAndSliceAreDeep) {
  array_ptr a = make_array({{1, "a"}, {4, "b"}, {9, "c"}});
  array_ptr c = array_copy(a.get());
  array_insert(a.get(), 4, "changed");
  EXPECT_EQ(dump(c.get()), "1=a 4=b 9=c");
  // The end of a slice is exclusive, so passing the head takes everything from the second element
  // on.
  array_ptr s = array_slice(a.get(), a->head->next->next, a->head);
  EXPECT_EQ(dump(s.get()), "4=changed 9=c");
  EXPECT_EQ(array_copy(nullptr), nullptr);
}

TEST(ArrayTest, JoinSkipsNullValues) {
  array_ptr a = make_array({{0, "a"}, {1, nullptr}, {2, "c"}});
  EXPECT_EQ(array_to_string(a.get(), "-", 0), "a-c");
  array_ptr e = array_create();
  EXPECT_EQ(array_to_string(e.get(), "-", 0), "");
  EXPECT_EQ(array_to_string(nullptr, "-", 0), std::nullopt);
  // With 1 as the last argument an empty value becomes \177 and "x" gets a leading \001, so the
  // empty element stays visible in the joined text.
  EXPECT_EQ(array_to_string(make_array({{0, "x"}, {1, ""}}).get(), " ", 1), "\001x \177");
}

// Values stand in double quotes with "$" escaped, and an element without a value ends at the "=".
// With 1 as the last argument the whole text is also wrapped in single quotes. An empty array
// gives no text at all.
TEST(ArrayTest, AssignmentTextReadsBack) {
  array_ptr a = make_array({{0, "a"}, {1, "b c"}, {5, "$x"}, {6, nullptr}});
  EXPECT_EQ(array_to_assign(a.get(), 0), R"(([0]="a" [1]="b c" [5]="\$x" [6]=))");
  array_ptr b = make_array({{0, "a b"}, {3, "c"}});
  EXPECT_EQ(array_to_assign(b.get(), 1), R"('([0]="a b" [3]="c")')");
  array_ptr e = array_create();
  EXPECT_EQ(array_to_assign(e.get(), 0), std::nullopt);
}

TEST(ArrayTest, WordListsAndVectorsFollowIndexOrder) {
  array_ptr a = make_array({{7, "x"}, {2, "y"}});
  std::unique_ptr<word_list> values = array_to_word_list(a.get());
  std::unique_ptr<word_list> keys = array_keys_to_word_list(a.get());
  ASSERT_TRUE(values && values->next);
  EXPECT_EQ(values->word->text, "y");
  EXPECT_EQ(values->next->word->text, "x");
  EXPECT_EQ(keys->word->text, "2");
  EXPECT_EQ(keys->next->word->text, "7");
  // Building an array from a list numbers the values from 0, so the original indices 2 and 7 are
  // lost.
  array_ptr back = array_from_word_list(values.get());
  EXPECT_EQ(dump(back.get()), "0=y 1=x");
  EXPECT_EQ(array_to_argv(a.get()), (std::vector<std::string>{"y", "x"}));
  EXPECT_EQ(array_to_word_list(array_create().get()), nullptr);
}

TEST(ArrayTest, SubrangeSelectsFromTheFirstIndexAtOrAfterStart) {
  // The joining separator comes from IFS.
  if (global_variables == nullptr)
    create_variable_tables();
  array_ptr a = make_array({{0, "p"}, {2, "q"}, {4, "r"}, {9, "s"}});
  // Index 3 does not exist, so the selection begins at 4. The count is in elements, not indices,
  // and may exceed what is left: 10 from there gives "r s".
  EXPECT_EQ(array_subrange(a.get(), 3, 10, 0, 0), "r s");
  EXPECT_EQ(array_subrange(a.get(), 0, 2, 0, 0), "p q");
  // A count of 0 gives an empty string, whereas a start beyond the highest index, 10 against 9,
  // gives no value.
  EXPECT_EQ(array_subrange(a.get(), 1, 0, 0, 0), "");
  EXPECT_EQ(array_subrange(a.get(), 10, 1, 0, 0), std::nullopt);
}

} // namespace
