// Path text: joining, textual canonical form, symbolic-link resolution and directory
// spelling correction, against fixture trees where the file system matters.
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "builtins/common.h"
#include "command.h"
#include "general.h"
#include "lib/sh/makepath.h"
#include "lib/sh/pathcanon.h"
#include "lib/sh/pathphys.h"
#include "lib/sh/spell.h"
#include "store_fixture.h"
#include "temp_dir.h"
#include "variables.h"

namespace {

// Sets the shell's remembered working directory for one test and puts the old one back.
class working_directory_guard {
public:
  // The initializer list reads the old directory before the body replaces it; saving after the
  // call would only store the test's own directory.
  explicit working_directory_guard(const std::string &dir) : saved_(get_working_directory("test")) {
    set_working_directory(dir);
  }
  // Runs on every way out of the test's scope, including the return of a failed ASSERT, so later
  // tests do not inherit the directory.
  ~working_directory_guard() { set_working_directory(saved_ ? *saved_ : ""); }
  // Copying is ruled out because two guards holding one saved value would both restore it, the
  // first of them too early.
  working_directory_guard(const working_directory_guard &) = delete;
  working_directory_guard &operator=(const working_directory_guard &) = delete;

private:
  std::optional<std::string> saved_;
};

struct makepath_case {
  // Optional, so that a row can tell a directory that is absent from one that is present but
  // empty.
  std::optional<const char *> dir;
  const char *name;
  int flags;
  const char *expected;
};

TEST(MakePath, JoinsWithOneSlashAndAppliesTheFlags) {
  const makepath_case cases[] = {
      {"/usr/", "bin", 0, "/usr/bin"},
      {"/usr", "bin", 0, "/usr/bin"},
      {std::nullopt, "ls", 0, "./ls"},
      {"", "ls", 0, "./ls"},
      {"", "./ls", MKPATH_DROP_DOT_SLASH, "./ls"},
      {".", "x", MKPATH_IGNORE_DOT_DIR, "x"},
      {"./", "x", MKPATH_IGNORE_DOT_DIR, "x"},
      {"..", "x", MKPATH_IGNORE_DOT_DIR, "../x"},
      {"dir", "./x", MKPATH_DROP_DOT_SLASH, "dir/x"},
      {"dir", "./x", 0, "dir/./x"},
      {"dir", "", 0, "dir/"},
      {"~nosuchuser", "x", 0, "~nosuchuser/x"},
  };
  // For a row with nullopt, dir stays disengaged, so sh_makepath is really called without a
  // directory and has to supply the "./" of "./ls" itself.
  for (const makepath_case &c : cases) {
    std::optional<std::string_view> dir;
    if (c.dir)
      dir = *c.dir;
    EXPECT_EQ(sh_makepath(dir, c.name, c.flags), c.expected)
        << (c.dir ? *c.dir : "(null)") << " + " << c.name;
  }
}

TEST(MakePath, AnEmptyDirectoryMeansTheWorkingDirectoryUnderCwd) {
  working_directory_guard wd("/some/where");
  // The leading "./" of the name is dropped before joining, so "/some/where" and "./x" give
  // "/some/where/x" and not "/some/where/./x".
  EXPECT_EQ(sh_makepath(std::nullopt, "./x", MKPATH_CWD | MKPATH_DROP_DOT_SLASH), "/some/where/x");
  EXPECT_EQ(sh_makepath("", "x", MKPATH_CWD), "/some/where/x");
}

TEST_F(StoreTest, MakePathExpandsATildeDirectory) {
  // Binding HOME makes the expected text independent of the user who runs the test. Without
  // MKPATH_TILDE the same directory must come through with its tilde untouched.
  bind_variable("HOME", "/home/u", 0);
  tilde_initialize();
  EXPECT_EQ(sh_makepath("~/bin", "ls", MKPATH_TILDE), "/home/u/bin/ls");
  EXPECT_EQ(sh_makepath("~/bin", "ls", 0), "~/bin/ls");
}

// Exactly two leading slashes are kept, while three collapse to one. In "../x/../.." the first
// ".." has nothing to cancel and stays, "x" is cancelled by the next "..", and the last one stays
// too, giving "../..". At the root a ".." disappears instead.
TEST(CanonPath, RemovesDotsAndSlashesByText) {
  const std::pair<const char *, const char *> cases[] = {
      {"/a/./b//../c/", "/a/c"},
      {"//a", "//a"},
      {"//", "//"},
      {"///a", "/a"},
      {"/", "/"},
      {"/..", "/"},
      {"/a/b/../../..", "/"},
      {"../x/../..", "../.."},
      {"a/../../b", "../b"},
      {"a/..", "."},
      {"", "."},
      {"./a/./", "a"},
      {".hidden/..x/...", ".hidden/..x/..."},
      {"/nonexistent/../still/text", "/still/text"},
  };
  for (const auto &[in, out] : cases)
    EXPECT_EQ(sh_canonpath(in, 0), std::optional<std::string>(out)) << in;
  EXPECT_EQ(sh_canonpath("/a/../b", CANON_IN_PLACE), std::optional<std::string>("/b"));
}

// The two flags ask different things. CANON_CHECK_DIRS wants the last component to be a directory
// as well, so "f" fails; CANON_CHECK_DOTDOT looks at what stands before a "..", so "f" passes but
// "f/.." fails. With neither flag "missing/../d" is reduced as text, although "missing" does not
// exist.
TEST(CanonPath, ChecksDirectoriesAlongTheWay) {
  temp_dir t;
  t.mkdirs("d/e");
  t.file("f");
  const struct {
    std::string path;
    int flags;
    std::optional<std::string> expected;
  } cases[] = {
      {t / "d/./e/", CANON_CHECK_DIRS, t / "d/e"},
      {t / "f", CANON_CHECK_DIRS, std::nullopt},
      {t / "f", CANON_CHECK_DOTDOT, t / "f"},
      {t / "missing/../d", 0, t / "d"},
      {t / "missing/../d", CANON_CHECK_DOTDOT, std::nullopt},
      {t / "missing/../d", CANON_CHECK_DIRS, std::nullopt},
      {t / "f/..", CANON_CHECK_DOTDOT, std::nullopt},
      {t / "d/../f", CANON_CHECK_DOTDOT, t / "f"},
      {t / "d/e/../..", CANON_CHECK_DOTDOT | CANON_CHECK_DIRS, t.path()},
  };
  for (const auto &c : cases)
    EXPECT_EQ(sh_canonpath(c.path, c.flags), c.expected) << c.path << " flags " << c.flags;
}

TEST(CanonPath, IsDirClearsErrno) {
  temp_dir t;
  // A stale error is planted so that the zero below proves that success clears errno. A plain file
  // also gives 0 with errno 0, which lets a caller tell "not a directory" from "could not be
  // looked up", where errno is ENOENT.
  errno = EIO;
  EXPECT_EQ(_path_isdir(t.path()), 1);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(_path_isdir(t / "missing"), 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(_path_isdir(t.file("f")), 0);
  EXPECT_EQ(errno, 0);
}

// A tree with relative links and an absolute one.
class PhysPath : public testing::Test {
protected:
  // A relative link text is resolved from the directory that holds the link: "x/up" holds
  // "../real", which leads from x up to the root of the tree and then into real.
  void SetUp() override {
    t.mkdirs("real/dir/sub");
    t.link("rel", "real/dir");
    t.link("abs", t / "real");
    t.link("up", "../real");
    t.mkdirs("x");
    t.link("x/up", "../real");
  }
  temp_dir t;
};

// Links are followed before ".." is applied: "rel/.." is the parent of real/dir, that is real,
// whereas textual reduction would give the root of the tree.
TEST_F(PhysPath, ResolvesEveryLink) {
  const std::pair<std::string, std::string> cases[] = {
      {t / "rel/sub", t / "real/dir/sub"},
      {t / "rel/..", t / "real"},
      {t / "abs/dir/./sub/", t / "real/dir/sub"},
      {t / "x/up/dir", t / "real/dir"},
      {t / "real/../rel", t / "real/dir"},
      {"/..", "/"},
      // An absolute link text restarts at the single-slash root.
      {"/" + t / "abs", t / "real"},
  };
  for (const auto &[in, out] : cases)
    EXPECT_EQ(sh_physpath(in, 0), std::optional<std::string>(out)) << in;
  // With no absolute link on the way, the leading double slash survives, in contrast to the last
  // row of the table.
  EXPECT_EQ(sh_physpath("/" + t / "real/dir", 0), std::optional<std::string>("/" + t / "real/dir"));
}

TEST_F(PhysPath, FailuresSetErrno) {
  const std::pair<std::string, int> cases[] = {
      {t / "missing/x", ENOENT},
      {t / "rel/missing", ENOENT},
      {"relative/path", EINVAL},
      {"", EINVAL},
      {"/" + std::string(1100, 'a'), ENAMETOOLONG},
  };
  for (const auto &[in, err] : cases) {
    // Reset for each row, so that an error left by the row before cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(sh_physpath(in, 0), std::nullopt) << in;
    EXPECT_EQ(errno, err) << in;
  }
  // A link text of 1000 bytes (slashes, then the real directory) with more path after it:
  // no fixed limit applies to their lengths together.
  t.link("long", std::string(1000 - (t / "real").size(), '/') + t / "real");
  // The pending text is 1000 bytes of link, 1100 slashes and "dir", 2103 bytes together. The
  // padding count presumes that the fixture path itself is shorter than 1000 bytes.
  EXPECT_EQ(sh_physpath(t / "long" + std::string(1100, '/') + "dir", 0),
            std::optional<std::string>(t / "real/dir"));
  EXPECT_EQ(sh_physpath(t / "long/dir", 0), std::optional<std::string>(t / "real/dir"));
}

TEST_F(PhysPath, FollowsTwentyLinksButNotTwentyOne) {
  // l1 -> l2 -> ... -> lN -> real
  auto chain = [&](const std::string &prefix, int n) {
    // The last link points at real and the others at their successor: chain("a", 3) would make a1
    // -> a2, a2 -> a3 and a3 -> real, and return the path of a1. Resolving that path therefore
    // follows exactly n links.
    for (int i = 1; i <= n; i++)
      t.link(prefix + std::to_string(i),
             i == n ? std::string("real") : prefix + std::to_string(i + 1));
    return t / (prefix + "1");
  };
  std::string twenty = chain("a", 20);
  std::string twentyone = chain("b", 21);
  EXPECT_EQ(sh_physpath(twenty + "/dir", 0), std::optional<std::string>(t / "real/dir"));
  errno = 0;
  EXPECT_EQ(sh_physpath(twentyone, 0), std::nullopt);
  EXPECT_EQ(errno, ELOOP);
  // A link to itself has no end to reach, so it must stop with the same error as a chain that is
  // too long.
  t.link("loop", "loop");
  errno = 0;
  EXPECT_EQ(sh_physpath(t / "loop", 0), std::nullopt);
  EXPECT_EQ(errno, ELOOP);
}

TEST_F(PhysPath, RealPathJoinsRelativeNamesToTheWorkingDirectory) {
  // The process does not change directory here; relative names are joined to the directory the
  // shell remembers, which the guard sets.
  working_directory_guard wd(t.path());
  EXPECT_EQ(sh_realpath("rel/sub"), std::optional<std::string>(t / "real/dir/sub"));
  EXPECT_EQ(sh_realpath(t / "abs"), std::optional<std::string>(t / "real"));
  errno = 0;
  EXPECT_EQ(sh_realpath(std::nullopt), std::nullopt);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(sh_realpath(""), std::nullopt);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(sh_realpath("missing"), std::nullopt);
  EXPECT_EQ(errno, ENOENT);
}

// The scale is 0 for equal names, 1 for one swap of neighbours, 2 for one byte changed, missing or
// extra, and 3 for anything further apart. Two swaps, as in "abcd" and "badc", already count as 3.
TEST(Spell, Distance) {
  const struct {
    const char *entry, *typed;
    int dist;
  } cases[] = {
      {"bin", "bin", 0},     {"local", "lcoal", 1}, {"ab", "ba", 1},    {"bin", "bun", 2},
      {"bin", "bn", 2},      {"bin", "biin", 2},    {"bin", "sbin", 2}, {"bin", "xyz", 3},
      {"bin", "", 3},        {"", "b", 2},          {"b", "", 2},       {"abcd", "badc", 3},
      {"local", "lcaol", 3},
  };
  for (const auto &c : cases)
    EXPECT_EQ(spdist(c.entry, c.typed), c.dist) << c.entry << " / " << c.typed;
}

// Each wrong component is matched against the directory corrected so far: "lcoal" becomes "local",
// and "bni" is then looked up inside it. Doubled and trailing slashes are carried over as typed,
// and one component without a near match fails the whole path.
TEST(Spell, CorrectsEachComponent) {
  temp_dir t;
  t.mkdirs("usr/local/bin");
  t.mkdirs("usr/lib");
  EXPECT_EQ(dirspell(t / "usr/lcoal/bni"), std::optional<std::string>(t / "usr/local/bin"));
  EXPECT_EQ(dirspell(t / "usr//locl/"), std::optional<std::string>(t / "usr//local/"));
  EXPECT_EQ(dirspell(t / "usr/local/bin"), std::optional<std::string>(t / "usr/local/bin"));
  EXPECT_EQ(dirspell(t / "usr/nowhere/bin"), std::nullopt);

  std::string out;
  // spname returns 0 when the path was right as typed, 1 when it was corrected and -1 when nothing
  // was close enough.
  EXPECT_EQ(spname(t / "usr/local", out), 0);
  EXPECT_EQ(out, t / "usr/local");
  EXPECT_EQ(spname(t / "usr/lbi", out), 1);
  EXPECT_EQ(out, t / "usr/lib");
  EXPECT_EQ(spname(t / "usr/zzzzz", out), -1);
}

TEST(Spell, RelativePathsStartInTheCurrentDirectory) {
  temp_dir t;
  t.mkdirs("src/lib");
  // The descriptor leads back to the starting directory whatever its name is. The result is stored
  // first and compared after fchdir, so a mismatch cannot leave the process elsewhere.
  int here = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(here, 0);
  ASSERT_EQ(chdir(t.path().c_str()), 0);
  std::optional<std::string> fixed = dirspell("scr/lbi");
  EXPECT_EQ(fchdir(here), 0);
  close(here);
  EXPECT_EQ(fixed, std::optional<std::string>("src/lib"));
}

TEST(Spell, DotIsNeverTheBestEntry) {
  temp_dir t;
  t.mkdirs("ab");
  std::string best;
  // "." is one byte off any one-byte name, but it is never offered.
  EXPECT_EQ(mindist(t.path(), "x", best), 3);
  // "ab" has one byte more than "b", hence 2, and it is stored in best. A result of 3 means no
  // usable entry, which is also the answer for a directory that cannot be read.
  EXPECT_EQ(mindist(t.path(), "b", best), 2);
  EXPECT_EQ(best, "ab");
  EXPECT_EQ(mindist(t / "missing", "ab", best), 3);
}

} // namespace
