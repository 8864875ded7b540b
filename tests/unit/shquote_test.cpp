// Shell quoting: every quoting form reads back as the original text, plus the exact forms and
// metacharacter tests that other units print and rely on.
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>

#include "lib/sh/shquote.h"
#include "shell_reader.h"

namespace {

using namespace std::string_view_literals;

const std::string_view texts[] = {
    ""sv,
    "plain"sv,
    "'"sv,
    "''"sv,
    "it's"sv,
    "a\\b"sv,
    "\\"sv,
    "\"quoted\""sv,
    "$HOME and `cmd` and $(x)"sv,
    "trailing\\"sv,
    "tab\there"sv,
    "#comment"sv,
    "~user"sv,
    "a=~:~"sv,
    "semi;colon&amp|pipe<>"sv,
    "glob*?[x]{a,b}!^"sv,
    "caf\xc3\xa9"sv,
    "\xff\xfe raw"sv,
};

TEST(ShquoteTest, SingleQuoteReadsBack) {
  for (std::string_view t : texts) {
    std::string q = sh_single_quote(t);
    EXPECT_EQ(read_back(q), std::string(t)) << q;
  }
  EXPECT_EQ(read_back(sh_single_quote("line\none")), "line\none");
}

TEST(ShquoteTest, DoubleQuoteReadsBack) {
  for (std::string_view t : texts) {
    std::string q = sh_double_quote(t);
    EXPECT_EQ(read_back(q), std::string(t)) << q;
    std::string inner = "\"" + sh_backslash_quote_for_double_quotes(t) + "\"";
    EXPECT_EQ(read_back(inner), std::string(t)) << inner;
  }
  // A newline stays bare inside sh_double_quote, escaped in the other form; both read back.
  EXPECT_EQ(sh_double_quote("a\nb"), "\"a\nb\"");
  EXPECT_EQ(sh_backslash_quote_for_double_quotes("a\nb"), "a\\\nb");
  EXPECT_EQ(read_back(sh_double_quote("a\nb")), "a\nb");
}

TEST(ShquoteTest, BackslashQuoteReadsBack) {
  for (std::string_view t : texts) {
    std::string q = sh_backslash_quote(t, nullptr, 1);
    EXPECT_EQ(read_back(q), std::string(t)) << q;
  }
}

struct quote_case {
  std::string_view input;
  std::string_view expected;
};

TEST(ShquoteTest, ExactForms) {
  const quote_case single[] = {{"it's", "'it'\\''s'"}, {"'", "\\'"}, {"", "''"}, {"a b", "'a b'"}};
  for (const auto &c : single)
    EXPECT_EQ(sh_single_quote(c.input), c.expected);

  const quote_case dquote[] = {{"a\"b$c`d\\e", "\"a\\\"b\\$c\\`d\\\\e\""},
                               {"x\001y\177z"sv, "\"x\001\001y\001\177z\""sv}};
  for (const auto &c : dquote)
    EXPECT_EQ(sh_double_quote(c.input), c.expected);
  EXPECT_EQ(sh_backslash_quote_for_double_quotes("\001$\177"sv), "\001\001\\$\001\177"sv);

  EXPECT_EQ(sh_backslash_quote("#a#b", nullptr, 0), "\\#a#b");
  EXPECT_EQ(sh_backslash_quote("a:~b", nullptr, 1), "a:\\~b");
  EXPECT_EQ(sh_backslash_quote("a:~b", nullptr, 0), "a:~b");
  EXPECT_EQ(sh_backslash_quote("~x=~", nullptr, 1), "\\~x=\\~");
  EXPECT_EQ(sh_backslash_quote("a,b c", nullptr, 0), "a\\,b\\ c");
  EXPECT_EQ(sh_backslash_quote("caf\xc3\xa9", nullptr, 0), "caf\xc3\xa9");
  char only_x[256] = {};
  only_x['x'] = 1;
  EXPECT_EQ(sh_backslash_quote("x y*", only_x, 0), "\\x y*");

  EXPECT_EQ(sh_mkdoublequoted("a\"b", 1), "\"a\\\"b\"");
  EXPECT_EQ(sh_mkdoublequoted("a\"b", 0), "\"a\"b\"");
  EXPECT_EQ(sh_mkdoublequoted("ab\0cd"sv, 0), "\"ab\"");

  EXPECT_EQ(sh_un_double_quote("\\$"), "$");
  EXPECT_EQ(sh_un_double_quote("\\a"), "\\a");
  EXPECT_EQ(sh_un_double_quote("\\\\$"), "\\$");
  EXPECT_EQ(sh_un_double_quote("\\\n\\\"x\\"), "\n\"x\\");
}

TEST(ShquoteTest, MetacharacterTests) {
  const std::pair<std::string_view, int> metas[] = {
      {"a=~", 1},  {"a,b", 0}, {"plain", 0}, {"#x", 1},  {"x#", 0},
      {"~", 1},    {"a~", 0},  {"a:~", 1},   {"a b", 1}, {"a\tb", 1},
      {"a\nb", 1}, {"x{", 1},  {"x^", 1},    {"x!", 1},  {"caf\xc3\xa9", 0}};
  for (const auto &[text, expected] : metas)
    EXPECT_EQ(sh_contains_shell_metas(text), expected) << text;
  for (int c = 0; c < 256; c++) {
    std::string s(1, static_cast<char>(c));
    // The comma is the one byte that backslash quoting escapes but that is no metacharacter.
    if (c != ',' && c != '#' && c != '~') {
      EXPECT_EQ(sh_contains_shell_metas(s), bstab[c]) << c;
    }
  }
  EXPECT_EQ(bstab[','], 1);
  EXPECT_EQ(sh_contains_quotes("a'b"), 1);
  EXPECT_EQ(sh_contains_quotes("a\"b"), 1);
  EXPECT_EQ(sh_contains_quotes("a\\b"), 1);
  EXPECT_EQ(sh_contains_quotes("a$b"), 0);
}

} // namespace

namespace {

// Random bytes, without those that a form leaves to other mechanisms: the internal quoting
// bytes for the double-quoted forms and newline for backslash quoting, where
// backslash-newline joins lines.
std::string random_text(std::mt19937 &gen, std::string_view excluded) {
  std::uniform_int_distribution<int> byte(0, 255), length(0, 24);
  std::string v;
  for (int n = length(gen); n > 0;) {
    char c = static_cast<char>(byte(gen));
    if (excluded.find(c) != std::string_view::npos)
      continue;
    v += c;
    n--;
  }
  return v;
}

TEST(ShquoteTest, RandomBytesReadBack) {
  std::mt19937 gen(4242);
  for (int round = 0; round < 2000; round++) {
    std::string v = random_text(gen, "\001\177"sv);
    std::string d = sh_double_quote(v);
    ASSERT_EQ(read_back(d), v) << testing::PrintToString(d);
    // This form is read by the expander, where a backslash before a newline only quotes it.
    std::string e = sh_backslash_quote_for_double_quotes(v);
    ASSERT_EQ(sh_un_double_quote(e), v) << testing::PrintToString(e);
    std::string w = random_text(gen, "\n"sv);
    std::string b = sh_backslash_quote(w, nullptr, 1);
    ASSERT_EQ(read_back(b), w) << testing::PrintToString(b);
  }
}

} // namespace
