// Pathname-expansion control: telling patterns from words, the matcher's quoting of internal
// quoting, one pathname expansion with dotglob, globstar and GLOBIGNORE, and the ignore lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "locale_guard.h"
#include "pathexp.h"
#include "subst.h"
#include "temp_dir.h"
#include "variables.h"

namespace {

using V = std::vector<std::string>;

TEST(UnquotedGlobPattern, QuotedCharactersAreNoPattern) {
  struct pattern_case {
    std::string text;
    int result;
  };
  const pattern_case cases[] = {
      {"\001*", 0}, {"\\*", 0}, {"[abc", 0},  {"[abc]", 1},       {"a*", 1},
      {"@(x)", 1},  {"x]", 0},  {"a?b", 1},   {"\001[a]", 0},     {"\\", 0},
      {"\001", 0},  {"!(", 1},  {"plain", 0}, {"\001[a\001]", 0},
  };
  for (const pattern_case &c : cases)
    EXPECT_EQ(unquoted_glob_pattern_p(c.text), c.result) << c.text;
}

// The text with the internal quoting bytes shown: ^A for the escape, ^? for the quoted null.
std::string visible(const std::string &s) {
  std::string r;
  for (char c : s) {
    if (c == quote_escape_char)
      r += "^A";
    else if (c == quoted_null_char)
      r += "^?";
    else
      r += c;
  }
  return r;
}

TEST(QuoteStringForGlobbing, InternalQuotingBecomesBackslashes) {
  struct quote_case {
    std::string text;
    int flags;
    std::string result;
  };
  const quote_case cases[] = {
      {"a\001*b", 0, "a\\*b"},
      {"\177", QG_NULL_TO_EMPTY, ""},
      {"\177", 0, "\177"},
      {"a\001/b", QG_FILENAME, "a/b"},
      {"a\001/b", 0, "a\\/b"},
      {"a\\*", 0, "a\\*"},
      {"a\\", 0, "a\\"},
      {"ab\001", 0, "ab\001"},
      // Regular expressions: only ERE characters keep a backslash.
      {"\001.\001a", QG_REGEXP, "\\.a"},
      {"\001\001x", QG_REGEXP, "\001x"},
      {"a\\.", QG_REGEXP, "a\\."},
      {"[\001]a]x", QG_REGEXP, "[]a]x"},
      {"[[:alpha:]\001*]\001*", QG_REGEXP, "[[:alpha:]*]\\*"},
      {"[[.].]]", QG_REGEXP, "[[.].]]"},
  };
  for (const quote_case &c : cases)
    EXPECT_EQ(visible(quote_string_for_globbing(c.text, c.flags)), visible(c.result))
        << visible(c.text) << " flags " << c.flags;
}

TEST(QuoteGlobbingChars, EscapesPatternCharacters) {
  EXPECT_EQ(quote_globbing_chars("a*b?[c]\\d@(e)+f"), "a\\*b\\?\\[c\\]\\\\d\\@(e)+f");
  EXPECT_EQ(glob_char_p("!("), 1);
  EXPECT_EQ(glob_char_p("!x"), 0);
}

class ShellGlobTest : public ::testing::Test {
protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    ASSERT_EQ(chdir(tmp_.path().c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(chdir(saved_cwd_.c_str()), 0); }

  static V glob(const std::string &pattern) {
    glob_result r = shell_glob_filename(pattern, 0);
    if (!r)
      return {"<null>"};
    if (glob_failed(r))
      return {"<error>"};
    return *r;
  }
  static void set_globignore(const char *value) {
    if (value)
      bind_variable("GLOBIGNORE", std::string(value), 0);
    else
      unbind_variable("GLOBIGNORE");
    setup_glob_ignore("GLOBIGNORE");
  }

  temp_dir tmp_;
  std::string saved_cwd_;
};

TEST_F(ShellGlobTest, SortedWithDotFilesOnRequest) {
  for (const char *f : {"b.c", "a.o", "C.c", ".hidden"})
    tmp_.file(f);
  {
    scoped_locale c("C");
    EXPECT_EQ(glob("*"), (V{"C.c", "a.o", "b.c"}));
  }
  EXPECT_EQ(glob(".*"), (V{".", "..", ".hidden"}));
  glob_dot_filenames = 1;
  {
    scoped_locale c("C");
    EXPECT_EQ(glob("*"), (V{".hidden", "C.c", "a.o", "b.c"}));
  }
  glob_dot_filenames = 0;
  EXPECT_EQ(glob("*.x"), (V{"<error>"}));
}

TEST_F(ShellGlobTest, CollationOrderOfTheLocale) {
  for (const char *f : {"b", "B", "a", "A"})
    tmp_.file(f);
  scoped_locale en("en_US.UTF-8");
  if (!en.ok())
    GTEST_SKIP() << "no en_US.UTF-8 locale";
  EXPECT_EQ(glob("*"), (V{"a", "A", "b", "B"}));
}

// In locales that collate by byte value, names that share a long prefix, names that are
// prefixes of others and bytes above 0x7f still come out in strcmp's order, in a subdirectory
// too.
TEST_F(ShellGlobTest, ByteOrderLocalesSortLikeStrcmp) {
  const V names = {"pre_abcdefgh2",  "pre_abcdefgh10", "pre_abcdefgh", "pre_abcdefg",
                   "pre_\xc3\xa9",   "pre_\xff",       "pre_Z",        "pre_a",
                   "pre_abcdefgh1x", "pre_abcdefgh1"};
  const V sorted = {"pre_Z",         "pre_a",          "pre_abcdefg",    "pre_abcdefgh",
                    "pre_abcdefgh1", "pre_abcdefgh10", "pre_abcdefgh1x", "pre_abcdefgh2",
                    "pre_\xc3\xa9",  "pre_\xff"};
  tmp_.mkdirs("d");
  for (const std::string &n : names) {
    tmp_.file(n);
    tmp_.file("d/" + n);
  }
  V in_d;
  for (const std::string &n : sorted)
    in_d.push_back("d/" + n);
  for (const char *name : {"C", "C.UTF-8"}) {
    scoped_locale loc(name);
    if (!loc.ok())
      continue;
    EXPECT_EQ(glob("pre_*"), sorted) << name;
    EXPECT_EQ(glob("d/p*"), in_d) << name;
  }
}

// Every name of a small alphabet up to a length, behind `prefix`: many names, names that are
// prefixes of others, and names that agree in their first eight bytes.
V names_over(const std::string &prefix, const std::string &alphabet, std::size_t length) {
  V names = {prefix};
  for (std::size_t from = 0; from < names.size(); from++)
    if (names[from].size() < prefix.size() + length)
      for (char c : alphabet)
        names.push_back(names[from] + c);
  names.erase(names.begin());
  return names;
}

// A directory of a few hundred names comes out in the same order as a few names do.
TEST_F(ShellGlobTest, LargeDirectoriesSortLikeSmallOnes) {
  V agreeing = names_over("p_", "xy", 3);
  for (const std::string &n : names_over("p_abcdefgh", "ab", 5))
    agreeing.push_back(n);
  const V sets[] = {names_over("p_", "aZ1\xff", 4), agreeing, names_over("p_", "a-B.", 4)};
  for (std::size_t i = 0; i < std::size(sets); i++) {
    std::string dir = "s" + std::to_string(i);
    tmp_.mkdirs(dir);
    for (const std::string &n : sets[i])
      tmp_.file(dir + "/" + n);
    for (const char *name : {"C", "C.UTF-8", "en_US.UTF-8"}) {
      scoped_locale loc(name);
      if (!loc.ok())
        continue;
      V expected;
      for (const std::string &n : sets[i])
        expected.push_back(dir + "/" + n);
      std::sort(expected.begin(), expected.end(), [](const std::string &a, const std::string &b) {
        return std::strcoll(a.c_str(), b.c_str()) < 0;
      });
      EXPECT_EQ(glob(dir + "/p*"), expected) << dir << " in " << name;
    }
  }
}

// Outside the byte-order locales the order is strcoll's, also for names whose strxfrm keys
// sort them differently (the punctuation-heavy ones) and for names that are not ASCII.
TEST_F(ShellGlobTest, CollationOrderIsStrcollsForEveryKindOfName) {
  scoped_locale en("en_US.UTF-8");
  if (!en.ok())
    GTEST_SKIP() << "no en_US.UTF-8 locale";
  const std::vector<V> sets = {
      {"file10", "File2", "file1", "file-3", "file_3", "file 3", "FILE1", "a.b", "a-b", "ab"},
      {"+#0B,@.", "0#B_#~", "~0=,,z,", "#0-Z#,.", "0._z=b", "0#Zb", "x", "X"},
      {"\xc3\xa9t\xc3\xa9", "ete", "\xc3\x89te", "eta", "etz"},
  };
  for (std::size_t i = 0; i < sets.size(); i++) {
    std::string dir = "s" + std::to_string(i);
    tmp_.mkdirs(dir);
    V expected;
    for (const std::string &n : sets[i]) {
      tmp_.file(dir + "/" + n);
      expected.push_back(dir + "/" + n);
    }
    std::sort(expected.begin(), expected.end(), [](const std::string &a, const std::string &b) {
      return std::strcoll(a.c_str(), b.c_str()) < 0;
    });
    EXPECT_EQ(glob(dir + "/*"), expected) << dir;
  }
}

TEST_F(ShellGlobTest, GlobignoreFiltersAndTurnsDotglobOn) {
  for (const char *f : {"x.c", "x.o", ".y.c", ".y.o"})
    tmp_.file(f);
  set_globignore("*.o");
  EXPECT_EQ(glob_dot_filenames, 1);
  EXPECT_EQ(should_ignore_glob_matches(), 1);
  {
    scoped_locale c("C");
    EXPECT_EQ(glob("*"), (V{".y.c", "x.c"}));
    // "." and ".." are never taken while GLOBIGNORE is in force.
    EXPECT_EQ(glob(".*"), (V{".y.c"}));
    tmp_.mkdirs("d");
    tmp_.file("d/.z");
    EXPECT_EQ(glob("d/.*"), (V{"d/.z"}));
  }
  // Every match ignored: the error marker, as for no match.
  EXPECT_EQ(glob("*.o"), (V{"<error>"}));

  // An empty value keeps dotglob as it is; unsetting turns it off.
  set_globignore("");
  EXPECT_EQ(should_ignore_glob_matches(), 0);
  EXPECT_EQ(glob_dot_filenames, 1);
  set_globignore(nullptr);
  EXPECT_EQ(glob_dot_filenames, 0);
}

TEST_F(ShellGlobTest, GlobignoreSplitsOutsideExtendedGroups) {
  extended_glob = 1;
  set_globignore("+(a:b):c");
  EXPECT_EQ(should_ignore_glob_matches(), 2);
  extended_glob = 0;
  set_globignore("::x:");
  EXPECT_EQ(should_ignore_glob_matches(), 3);
  set_globignore(nullptr);
}

TEST_F(ShellGlobTest, QuotedSlashStillSeparatesLevels) {
  tmp_.mkdirs("d");
  tmp_.file("d/f");
  EXPECT_EQ(glob("d\001/*"), (V{"d/f"}));
  EXPECT_EQ(glob("d/\001*"), (V{"<error>"}));
}

TEST_F(ShellGlobTest, GlobstarDoesNotFollowLinksToDirectories) {
  tmp_.mkdirs("a/b");
  tmp_.file("a/b/f");
  tmp_.link("a/b/loop", "../..");
  glob_star = 1;
  scoped_locale c("C");
  EXPECT_EQ(glob("**/f"), (V{"a/b/f"}));
  EXPECT_EQ(glob("**"), (V{"a", "a/b", "a/b/f", "a/b/loop"}));
  glob_star = 0;
}

} // namespace
