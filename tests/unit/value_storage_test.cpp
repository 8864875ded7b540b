// Unit tests of how assignments store values in the room of the old ones, and of the positional
// parameters written into the cells of the old list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/common.h"
#include "command.h"
#include "make_cmd.h"
#include "store_fixture.h"
#include "variables.h"

namespace {

std::string value_of(std::string_view name) {
  const std::string *s = get_string_value(name);
  return s ? *s : std::string("<unset>");
}

std::unique_ptr<word_list> words(const std::vector<std::string> &texts) {
  std::unique_ptr<word_list> list;
  for (auto it = texts.rbegin(); it != texts.rend(); ++it)
    list = make_word_list(make_bare_word(*it), std::move(list));
  return list;
}

std::vector<std::string> rest_texts() {
  std::vector<std::string> out;
  for (const word_list *w = rest_of_args.get(); w; w = w->next.get())
    out.push_back(w->word->text);
  return out;
}

TEST_F(StoreTest, ValuesReplaceOldOnesOfEveryLength) {
  // Same length, shorter, longer than the short-string room, and back.
  for (const char *v : {"abc", "xyz", "a", "", "a value longer than the room of a short string",
                        "short again"}) {
    bind_variable("v", v, 0);
    EXPECT_EQ(value_of("v"), v);
  }
}

TEST_F(StoreTest, AValueMayBeAPartOfTheOldOne) {
  bind_variable("v", "0123456789abcdefghij", 0);
  // A view into the variable's own value, from its middle to its end and from its start.
  std::string_view tail = std::string_view(*get_string_value("v")).substr(5);
  bind_variable("v", tail, 0);
  EXPECT_EQ(value_of("v"), "56789abcdefghij");
  std::string_view head = std::string_view(*get_string_value("v")).substr(0, 4);
  bind_variable("v", head, 0);
  EXPECT_EQ(value_of("v"), "5678");
}

TEST_F(StoreTest, IntegerVariablesEvaluateAllButTheirOwnNumberForm) {
  shell_variable *n = bind_variable("n", "1", 0);
  n->attributes |= ATTR_INTEGER;
  const std::pair<const char *, const char *> cases[] = {
      {"42", "42"},   {"-7", "-7"}, {"007", "7"}, {"-0", "0"}, {"2+3", "5"},
      {" 12", "12"},  {"0", "0"},   {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "-9223372036854775808"},
  };
  for (const auto &[text, stored] : cases) {
    bind_variable("n", text, 0);
    EXPECT_EQ(value_of("n"), stored) << text;
  }
  bind_variable("n", "5", ASSIGN_APPEND);
  EXPECT_EQ(value_of("n"), "-9223372036854775803");
}

TEST_F(StoreTest, ParametersPastNineReuseTheOldCells) {
  std::vector<std::string> twelve{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
  remember_args(words(twelve).get(), 1);
  EXPECT_EQ(rest_texts(), (std::vector<std::string>{"10", "11", "12"}));
  // Longer, then shorter, then none past $9.
  std::vector<std::string> more = twelve;
  more.insert(more.end(), {"x13", "x14"});
  remember_args(words(more).get(), 1);
  EXPECT_EQ(rest_texts(), (std::vector<std::string>{"10", "11", "12", "x13", "x14"}));
  remember_args(words({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}).get(), 1);
  EXPECT_EQ(rest_texts(), (std::vector<std::string>{"j"}));
  remember_args(words({"only"}).get(), 1);
  EXPECT_EQ(rest_of_args, nullptr);
  EXPECT_EQ(dollar_vars[1], "only");
  EXPECT_FALSE(dollar_vars[2]);
}

} // namespace
