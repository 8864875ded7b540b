// Filename globbing over small fixture trees: dot-file rules, literal components, directory
// parts, "**", extended patterns, failures and interrupts; and the pattern support functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "lib/glob/glob.h"
#include "lib/glob/gmisc.h"
#include "sig.h"
#include "subst.h"
#include "temp_dir.h"

namespace {

// Runs the glob functions over small file trees and compares the exact sets of names they return.
// The fixture makes a fresh temporary directory the working directory, so tests can use short
// relative paths, and it folds both kinds of failed result into marker strings, so one list
// comparison covers success and failure. Shell options are plain global integers; the guard below
// sets one for a scope and puts it back, so no test leaks an option into the next. The pattern
// support tests at the end work on strings alone and need no files.
class scoped_flag {
public:
  // The initializer saves the old value before the body overwrites it. The guard holds a
  // reference, so the flag must outlive it.
  scoped_flag(int &flag, int value) : flag_(flag), saved_(flag) { flag_ = value; }
  ~scoped_flag() { flag_ = saved_; }
  scoped_flag(const scoped_flag &) = delete;
  scoped_flag &operator=(const scoped_flag &) = delete;

private:
  int &flag_;
  int saved_;
};

// Each test runs in a fresh temporary directory, which is its working directory.
class GlobTest : public ::testing::Test {
protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    root_ = tmp_.path();
    ASSERT_EQ(chdir(root_.c_str()), 0);
  }
  // Runs before the members are destroyed, so the process has left the temporary directory by the
  // time tmp_ goes. saved_cwd_ is empty only if getcwd failed in SetUp, and then there is nowhere
  // to return to.
  void TearDown() override {
    if (!saved_cwd_.empty()) {
      EXPECT_EQ(chdir(saved_cwd_.c_str()), 0);
    }
  }

  void file(const std::string &path) { tmp_.file(path, "x"); }
  void dir(const std::string &path) { tmp_.mkdirs(path); }

  // The names sorted, or a marker for the two failures.
  static std::vector<std::string> names(const glob_result &r) {
    // Null has to be ruled out before the list is dereferenced below. An empty list is neither
    // marker: it means the search worked and found nothing.
    if (!r)
      return {"<null>"};
    if (glob_failed(r))
      return {"<error>"};
    std::vector<std::string> v = *r;
    // Directory entries come in no fixed order, so the copy is sorted to make the comparisons
    // exact.
    std::sort(v.begin(), v.end());
    return v;
  }
  static std::vector<std::string> glob(const char *pattern, int flags = 0) {
    return names(glob_filename(pattern, flags));
  }

  temp_dir tmp_;
  std::string saved_cwd_;
  std::string root_;
};

using V = std::vector<std::string>;

TEST_F(GlobTest, DotFilesNeedALeadingDot) {
  file(".a");
  file("b");
  file("c");
  EXPECT_EQ(glob("*"), (V{"b", "c"}));
  EXPECT_EQ(glob(".*"), (V{".", "..", ".a"}));
  EXPECT_EQ(glob("\\.*"), (V{".", "..", ".a"}));
  EXPECT_EQ(glob("?"), (V{"b", "c"}));
  // With the flag at 0 "*" also takes .a, but still not "." or "..". "?" gives the same as before
  // because ".a" has two characters.
  scoped_flag dotglob(noglob_dot_filenames, 0);
  EXPECT_EQ(glob("*"), (V{".a", "b", "c"}));
  EXPECT_EQ(glob("?"), (V{"b", "c"}));
}

TEST_F(GlobTest, LiteralComponentsAreLookedUpNotRead) {
  file("abc");
  // The link's target does not exist, so finding the name shows that the link itself is looked up,
  // not what it points to.
  tmp_.link("dangling", "nowhere");
  EXPECT_EQ(glob("abc"), (V{"abc"}));
  EXPECT_EQ(glob("a\\bc"), (V{"abc"}));
  EXPECT_EQ(glob("dangling"), (V{"dangling"}));
  EXPECT_EQ(glob("nosuch"), V{});
  EXPECT_EQ(glob("nosuchdir/*"), (V{"<error>"}));
  EXPECT_EQ(glob("nosuchdir/"), (V{"nosuchdir/"}));
  EXPECT_EQ(glob("abc/*"), (V{"<error>"}));
}

TEST_F(GlobTest, DirectoryParts) {
  dir("d1");
  dir("d2");
  dir("d3/x");
  file("d1/x");
  file("d2/y");
  file("plain");
  EXPECT_EQ(glob("*/"), (V{"d1/", "d2/", "d3/"}));
  EXPECT_EQ(glob("*/x"), (V{"d1/x", "d3/x"}));
  EXPECT_EQ(glob("d*/?"), (V{"d1/x", "d2/y", "d3/x"}));
  // The directories match but hold no such name, which gives an empty list; a directory part
  // without a match is an error instead.
  EXPECT_EQ(glob("*/nosuch"), V{});
  EXPECT_EQ(glob("./d?/x"), (V{"./d1/x", "./d3/x"}));
  EXPECT_EQ(glob("*", GLOBF_MARKDIRS), (V{"d1/", "d2/", "d3/", "plain"}));
  EXPECT_EQ(glob(("" + root_ + "/d[12]/*").c_str()), (V{root_ + "/d1/x", root_ + "/d2/y"}));
}

TEST_F(GlobTest, DirectoryPartThatMatchesNothingIsAnError) {
  EXPECT_EQ(glob("*/x"), (V{"<error>"}));
  EXPECT_EQ(glob("*"), V{});
}

TEST_F(GlobTest, CaseInsensitiveNames) {
  file("ReadMe");
  EXPECT_EQ(glob("readme*"), V{});
  scoped_flag nocase(glob_ignore_case, 1);
  EXPECT_EQ(glob("readme*"), (V{"ReadMe"}));
}

TEST_F(GlobTest, GlobstarWalksEveryLevelOnce) {
  dir("a/b/c");
  file("x");
  file("a/x");
  file("a/b/c/x");
  file("a/b/y");
  dir("other");
  // A link to a directory is listed by "**" but not walked: link/x is found below, link/b/c/x is
  // not.
  tmp_.link("link", "a");
  EXPECT_EQ(glob("**", GLOBF_GLOBSTAR),
            (V{"a", "a/b", "a/b/c", "a/b/c/x", "a/b/y", "a/x", "link", "other", "x"}));
  EXPECT_EQ(glob("**/", GLOBF_GLOBSTAR), (V{"a/", "a/b/", "a/b/c/", "link/", "other/"}));
  EXPECT_EQ(glob("**/x", GLOBF_GLOBSTAR), (V{"a/b/c/x", "a/x", "link/x", "x"}));
  EXPECT_EQ(glob("**/**/x", GLOBF_GLOBSTAR), (V{"a/b/c/x", "a/x", "link/x", "x"}));
  // A single "**" after a directory lists that directory as "a/", a doubled one as "a".
  EXPECT_EQ(glob("a/**", GLOBF_GLOBSTAR), (V{"a/", "a/b", "a/b/c", "a/b/c/x", "a/b/y", "a/x"}));
  EXPECT_EQ(glob("a/**/**", GLOBF_GLOBSTAR), (V{"a", "a/b", "a/b/c", "a/b/c/x", "a/b/y", "a/x"}));
  EXPECT_EQ(glob("a/**/x", GLOBF_GLOBSTAR), (V{"a/b/c/x", "a/x"}));
  // Without the flag "**" is an ordinary pair of stars.
  EXPECT_EQ(glob("**/x"), (V{"a/x", "link/x"}));
}

TEST_F(GlobTest, ExtendedGroupsAndLeadingDots) {
  file(".hidden");
  file("ab");
  file("b.c");
  scoped_flag extglob(extended_glob, 1);
  // One alternative starts with a literal dot, which is enough to admit dot files. "!(*.c)" below
  // has no such dot, so .hidden stays out although it does not end in .c.
  EXPECT_EQ(glob("@(a|.)*"), (V{".", "..", ".hidden", "ab"}));
  EXPECT_EQ(glob("@(a|b)*"), (V{"ab", "b.c"}));
  EXPECT_EQ(glob("!(*.c)"), (V{"ab"}));
  dir("g/h");
  file("g/h/z");
  EXPECT_EQ(glob("@(g|q)/@(h|j)/*"), (V{"g/h/z"}));
}

TEST_F(GlobTest, PatternsDeeperThanAnyPathAreRefused) {
  dir("a");
  std::string deep;
  for (int i = 0; i < 5000; i++)
    deep += "*/";
  deep += "x";
  EXPECT_EQ(glob(deep.c_str()), (V{"<error>"}));
}

TEST_F(GlobTest, InterruptStopsTheWalk) {
  file("a");
  interrupt_state = 1;
  EXPECT_FALSE(glob_vector("*", ".", 0));
  // The flag is not set again in between, so this throw relies on glob_vector leaving the
  // interrupt pending. glob_filename clears it as it unwinds.
  EXPECT_THROW(glob_filename("*", 0), top_level_unwind);
  EXPECT_EQ(interrupt_state, 0);
}

TEST(GlobPatternTest, FindsUnquotedGlobCharacters) {
  struct {
    const char *text;
    int expected;
  } cases[] = {{"abc", 0}, {"a*", 1},   {"a?", 1}, {"[a]", 1}, {"]a[", 0},   {"a\\*", 0},
               {"a\\", 0}, {"@(a)", 1}, {"+(", 1}, {"!x", 0},  {"\\[a]", 0}, {"", 0}};
  for (const auto &c : cases)
    EXPECT_EQ(glob_pattern_p(c.text), c.expected) << c.text;
}

// The result is the number of characters a match must have, or -1 when that varies. An unclosed
// bracket counts as literal text, so "[ab" gives 3, and "[*" gives -1 because its star is then a
// real one.
TEST(PatternSupportTest, FixedMatchLengths) {
  struct {
    const char *pattern;
    int expected;
  } cases[] = {{"abc", 3},     {"a?c", 3},     {"a[bc]d", 3}, {"[]]", 1}, {"[[:alpha:]x]", 1},
               {"a\\*", 2},    {"a*", -1},     {"@(x)", -1},  {"@x", 2},  {"", 0},
               {"[ab", 3},     {"[*", -1},     {"[!]]", 1},   {"a\\", 2}, {"[[:foo:]]", 2},
               {"[[=a=]]", 1}, {"[[=ab=]]", 2}};
  for (const auto &c : cases)
    EXPECT_EQ(umatchlen(c.pattern, 0), c.expected) << c.pattern;
  EXPECT_EQ(wmatchlen(L"a[bc]d", 0), 3);
  EXPECT_EQ(wmatchlen(L"a*", 0), -1);
}

// This is a quick test on the first character only: 1 means a match could start here, not that it
// will. "[x]" against "y" therefore gives 1, while an empty string gives 0 even for "*".
TEST(PatternSupportTest, PossibleMatchStarts) {
  EXPECT_EQ(match_pattern_char("*", ""), 0);
  EXPECT_EQ(match_pattern_char("\\a", "a"), 1);
  EXPECT_EQ(match_pattern_char("\\a", "b"), 0);
  EXPECT_EQ(match_pattern_char("@x", "y"), 0);
  EXPECT_EQ(match_pattern_char("@x", "@"), 1);
  EXPECT_EQ(match_pattern_char("@(x)", "y"), 1);
  EXPECT_EQ(match_pattern_char("[x]", "y"), 1);
  EXPECT_EQ(match_pattern_char("A", "a"), 0);
  EXPECT_EQ(match_pattern_wchar(L"x", L"x"), 1);
  EXPECT_EQ(match_pattern_wchar(L"x", L""), 0);
}

TEST(PatternSupportTest, ExtendedGroupsAndDirectorySeparators) {
  EXPECT_EQ(extglob_pattern_p("!(x)"), 1);
  EXPECT_EQ(extglob_pattern_p("!x"), 0);
  EXPECT_EQ(extglob_pattern_p("(x)"), 0);
  EXPECT_EQ(extglob_pattern_p(L"*(x)"), 1);
  const char *pat = "a/@(b/c)/d";
  // The slash at offset 5 lies inside the group and is skipped; the last one outside it is at
  // offset 8.
  EXPECT_EQ(glob_dirscan(pat, '/'), pat + 8);
  EXPECT_EQ(glob_dirscan("@(a/b)", '/'), nullptr);
  EXPECT_EQ(glob_dirscan("abc", '/'), nullptr);
  const char *plain = "x/y/z";
  EXPECT_EQ(glob_dirscan(plain, '/'), plain + 3);
}

} // namespace
