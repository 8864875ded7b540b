// Brace expansion on raw word text: what is split, what is left alone, and how sequences and
// products are built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "braces.h"

namespace {

// An input word and the words it must expand to. Both are raw text, so quotes and backslashes are
// still present in the results.
struct brace_case {
  const char *text;
  std::vector<std::string> words;
};

class BraceExpand : public testing::TestWithParam<brace_case> {};

TEST_P(BraceExpand, GivesTheWordsInOrder) {
  EXPECT_EQ(brace_expand(GetParam().text), GetParam().words) << GetParam().text;
}

// In a product the leftmost group changes slowest. The sign of a step does not matter, the order
// of the ends does, so {a..b..-1} still runs upwards. Number sequences must not overflow: a step
// of 9223372036854775807 from 1 ends after the first item, and ends or steps out of range leave
// the word as it is. {Z..a} crosses a backslash and a backquote, which come out escaped because
// the result is still raw text.
INSTANTIATE_TEST_SUITE_P(
    Table, BraceExpand,
    testing::Values(brace_case{"plain", {"plain"}}, brace_case{"a{b,c}d", {"abd", "acd"}},
                    brace_case{"{,a}", {"", "a"}}, brace_case{"x{ a,b}", {"x a", "xb"}},
                    // a lone { between blanks, or before the end or }, opens nothing
                    brace_case{"{ a,b}", {"{ a,b}"}}, brace_case{"{}", {"{}"}},
                    brace_case{"a{b", {"a{b"}}, brace_case{"a}b{", {"a}b{"}},
                    // quoted, escaped and substituted text is never taken apart
                    brace_case{"'{a,b}'", {"'{a,b}'"}}, brace_case{"\\{a,b}", {"\\{a,b}"}},
                    brace_case{"{a\\,b}", {"{a\\,b}"}}, brace_case{"\"{a,b}\"", {"\"{a,b}\""}},
                    brace_case{"${x,y}", {"${x,y}"}},
                    brace_case{"$(echo {a,b})", {"$(echo {a,b})"}},
                    brace_case{"<(echo {a,b})x{1,2}", {"<(echo {a,b})x1", "<(echo {a,b})x2"}},
                    brace_case{"{\"a,b\",c}", {"\"a,b\"", "c"}},
                    brace_case{"{a,${x,y}}", {"a", "${x,y}"}},
                    // an unclosed substitution runs to the end without a jump
                    brace_case{"{a,$(b}", {"{a,$(b}"}},
                    brace_case{"{a..c}{1,2}", {"a1", "a2", "b1", "b2", "c1", "c2"}},
                    brace_case{"{1..2.}", {"1", "2"}}, brace_case{"{1..}", {"{1..}"}},
                    brace_case{"{..2}", {"{..2}"}}, brace_case{"x{ 1..3}", {"x1", "x2", "x3"}},
                    brace_case{"{a..b..-1}", {"a", "b"}},
                    brace_case{"{9223372036854775806..9223372036854775807}",
                               {"9223372036854775806", "9223372036854775807"}},
                    brace_case{"{1..9223372036854775808}", {"{1..9223372036854775808}"}},
                    brace_case{"{-9223372036854775808..-9223372036854775807}",
                               {"-9223372036854775808", "-9223372036854775807"}},
                    brace_case{"{1..3..-9223372036854775808}", {"{1..3..-9223372036854775808}"}},
                    brace_case{"{1..5..9223372036854775807}", {"1"}},
                    brace_case{"{Z..a}", {"Z", "[", "\\\\", "]", "^", "_", "\\`", "a"}}));

TEST(BraceExpand, DeepNestingIsRefusedNotOverflowed) {
  // Builds "{a,{a,...b}}" with 5000 levels, each of which would need its own nested expansion.
  std::string deep;
  for (int i = 0; i < 5000; i++)
    deep += "{a,";
  deep += "b";
  for (int i = 0; i < 5000; i++)
    deep += "}";
  testing::internal::CaptureStderr();
  // A refused word comes back whole as the only result, with a message, and not partly expanded.
  EXPECT_EQ(brace_expand(deep), std::vector<std::string>{deep});
  EXPECT_NE(testing::internal::GetCapturedStderr().find("nested too deeply"), std::string::npos);
  // Nesting within the limit still expands, and the refusal left no state behind.
  EXPECT_EQ(brace_expand("{a,{b,{c,d}}}"), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(BraceExpand, ManyGroupsInOneWordUseNoStack) {
  std::string many;
  // These groups stand side by side, so the nesting limit must not count them, although they are
  // twenty times as many as the levels refused above. Each {1..1} gives a single 1, so the product
  // stays one word of 100000 digits.
  for (int i = 0; i < 100000; i++)
    many += "{1..1}";
  EXPECT_EQ(brace_expand(many), std::vector<std::string>{std::string(100000, '1')});
}

TEST(ArrayConcat, EmptyStringIsTheIdentity) {
  // Every left string is joined with every right one, so a list holding just the empty string
  // leaves the other list as it is.
  EXPECT_EQ(array_concat({""}, {"a", "b"}), (string_vector{"a", "b"}));
  EXPECT_EQ(array_concat({"a", "b"}, {""}), (string_vector{"a", "b"}));
  EXPECT_EQ(array_concat({"a", "b"}, {"1", "2"}), (string_vector{"a1", "a2", "b1", "b2"}));
  // A list without strings also acts as the identity; a strict product would be empty and lose the
  // word.
  EXPECT_EQ(array_concat({}, {"x"}), (string_vector{"x"}));
}

} // namespace
