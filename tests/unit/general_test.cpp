// General utilities: numbers, identifiers, assignment words, descriptor moving and paths.
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "alias.h"
#include "builtins/common.h"
#include "command.h"
#include "flags.h"
#include "general.h"
#include "parse/parse.h"
#include "shell.h"
#include "syntax.h"
#include "variables.h"

namespace {

// For a refused text, value is what the output must hold afterwards, which is 0.
struct number_case {
  const char *text;
  int legal;
  std::intmax_t value;
};

class LegalNumber : public testing::TestWithParam<number_case> {};

TEST_P(LegalNumber, AcceptsWholeDecimalIntegers) {
  // Starting from 99, a value no case expects, shows that a refusal also writes the output. A null
  // pointer is accepted when only the verdict is wanted.
  std::intmax_t value = 99;
  EXPECT_EQ(legal_number(GetParam().text, &value), GetParam().legal);
  EXPECT_EQ(value, GetParam().value);
  EXPECT_EQ(legal_number(GetParam().text, nullptr), GetParam().legal);
}

// Leading white space may include newlines, but a trailing newline is refused while trailing
// blanks and tabs pass. Values one past either end of intmax_t are refused, not clamped, and "007"
// is decimal 7.
INSTANTIATE_TEST_SUITE_P(
    Numbers, LegalNumber,
    testing::Values(number_case{" 42 \t", 1, 42}, number_case{"-7", 1, -7}, number_case{"+3", 1, 3},
                    number_case{"4x", 0, 0}, number_case{"", 0, 0}, number_case{"  ", 0, 0},
                    number_case{"99999999999999999999", 0, 0},
                    number_case{"9223372036854775807", 1, INTMAX_MAX}, number_case{"1 2", 0, 0},
                    number_case{"0x10", 0, 0}, number_case{"-9223372036854775808", 1, INTMAX_MIN},
                    number_case{"-9223372036854775809", 0, 0},
                    number_case{"9223372036854775808", 0, 0}, number_case{"\n\v\f\r 5", 1, 5},
                    number_case{"5\n", 0, 0}, number_case{"-", 0, 0}, number_case{"- 5", 0, 0},
                    number_case{"007", 1, 7}));

TEST(General, Identifiers) {
  EXPECT_EQ(legal_identifier("_x1"), 1);
  EXPECT_EQ(legal_identifier("A"), 1);
  EXPECT_EQ(legal_identifier("1a"), 0);
  EXPECT_EQ(legal_identifier(""), 0);
  EXPECT_EQ(legal_identifier("a-b"), 0);
  EXPECT_EQ(all_digits("0123"), 1);
  // No character fails the test in an empty string, so the answer is 1; a caller that needs at
  // least one digit must check for emptiness itself.
  EXPECT_EQ(all_digits(""), 1);
  EXPECT_EQ(all_digits("12a"), 0);
  EXPECT_EQ(legal_alias_name("ll"), 1);
  EXPECT_EQ(legal_alias_name(""), 1);
  for (const char *bad : {"a b", "a;b", "a'b", "a\\b", "a$", "a/b", "<a", "a>", "a|b", "a`"})
    EXPECT_EQ(legal_alias_name(bad), 0) << bad;
}

TEST(General, CheckIdentifierReportsInvalidWords) {
  word_desc good;
  good.text = "name";
  EXPECT_EQ(check_identifier(&good, 1), 1);
  word_desc dollar;
  dollar.text = "a$b";
  // The flag is set by hand because no parser has built this word.
  dollar.flags = WF_HAS_DOLLAR;
  // Each capture must be ended by GetCapturedStderr before the next one starts, as GoogleTest
  // allows just one at a time. The later captures only keep the expected messages out of the test
  // output.
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_identifier(&dollar, 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("`a$b': not a valid identifier"),
            std::string::npos);
  word_desc digits;
  digits.text = "12";
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_identifier(&digits, 0), 0);
  testing::internal::GetCapturedStderr();
  word_desc dash;
  dash.text = "a-b";
  EXPECT_EQ(check_identifier(&dash, 0), 1) << "only checked as a name when asked";
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_identifier(&dash, 1), 0);
  testing::internal::GetCapturedStderr();
}

// The index is the position of the equals sign, and 0 means no assignment. The two cannot clash,
// since a word that starts with the sign, such as "=x", is not an assignment.
struct assignment_case {
  const char *word;
  int flags;
  int index;
};

class Assignment : public testing::TestWithParam<assignment_case> {};

TEST_P(Assignment, FindsTheEqualsSign) {
  EXPECT_EQ(assignment(GetParam().word, GetParam().flags), GetParam().index) << GetParam().word;
}

// For "+=" the index is that of the sign after the plus, so "a+=b" gives 2. Brackets nest and
// quoted ones are skipped: "a[x[1]]=v" gives 7 and "a[']']=v" gives 6. Only flag 1 lets a word
// begin with its subscript, as in "[1]=x".
INSTANTIATE_TEST_SUITE_P(
    Words, Assignment,
    testing::Values(assignment_case{"a=b", 0, 1}, assignment_case{"a+=b", 0, 2},
                    assignment_case{"a[1]=x", 0, 4}, assignment_case{"a[1]+=x", 0, 5},
                    assignment_case{"a[1]x", 0, 0}, assignment_case{"=x", 0, 0},
                    assignment_case{"[1]=x", 1, 3}, assignment_case{"[1]=x", 0, 0},
                    assignment_case{"a[1", 0, 0}, assignment_case{"a[x[1]]=v", 0, 7},
                    assignment_case{"a[']']=v", 0, 6}, assignment_case{"ab", 0, 0},
                    assignment_case{"a-b=c", 0, 0}, assignment_case{"_x9=", 0, 3},
                    assignment_case{"", 0, 0}, assignment_case{"a+b=c", 0, 0}));

TEST(General, MoveToHighFd) {
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  int high = move_to_high_fd(fd, 1, -1);
  EXPECT_GT(high, fd);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the old descriptor is closed";
  EXPECT_NE(fcntl(high, F_GETFD), -1);
  // With the ceiling 30 the move goes below it, past descriptors that are open.
  int taken = dup2(high, 29);
  ASSERT_EQ(taken, 29);
  int next = move_to_high_fd(high, 1, 30);
  EXPECT_EQ(next, 28);
  close(next);
  close(taken);
  int fds[2];
  ASSERT_EQ(sh_openpipe(fds), 0);
  // Both ends are moved up, away from the low numbers that scripts use in redirections.
  EXPECT_GT(fds[0], 20);
  EXPECT_GT(fds[1], 20);
  EXPECT_EQ(fd_ispipe(fds[0]), 1);
  EXPECT_EQ(sh_validfd(fds[1]), 1);
  EXPECT_EQ(sh_closepipe(fds), 0);
  // The numbers are overwritten with -1, so a second close through the array cannot hit a
  // descriptor that was opened later under the same number.
  EXPECT_EQ(fds[0], -1);
  EXPECT_EQ(fds[1], -1);
}

TEST(General, UnsetNodelayMode) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The existing flags are read and combined, because F_SETFL replaces the whole set.
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  EXPECT_EQ(sh_unset_nodelay_mode(fds[0]), 0);
  EXPECT_EQ(fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0);
  // A descriptor that is already blocking counts as success too.
  EXPECT_EQ(sh_unset_nodelay_mode(fds[0]), 0);
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(sh_unset_nodelay_mode(fds[0]), -1);
}

TEST(General, BinaryFileSample) {
  // The length is passed because the sample contains a NUL. Only the first line counts: here the
  // NUL comes after the newline and is ignored, while in the next sample it comes before it.
  EXPECT_EQ(check_binary_file("ab\ncd\0", 6), 0);
  EXPECT_EQ(check_binary_file("ab\0\n", 4), 1);
  EXPECT_EQ(check_binary_file("abc", 3), 0);
}

struct path_case {
  const char *path;
  int dot_or_dotdot;
  int absolute;
  const char *base;
};

class Paths : public testing::TestWithParam<path_case> {};

TEST_P(Paths, Predicates) {
  const path_case &c = GetParam();
  EXPECT_EQ(path_dot_or_dotdot(c.path), c.dot_or_dotdot);
  EXPECT_EQ(absolute_pathname(c.path), c.absolute);
  EXPECT_EQ(base_pathname(c.path), c.base);
}

// The base name is what follows the last slash, so "/a/b/" gives an empty string, but "/" gives
// itself. Paths that begin with "." or ".." as a whole component count as absolute here, whereas
// ".x" is an ordinary name.
INSTANTIATE_TEST_SUITE_P(Names, Paths,
                         testing::Values(path_case{"/a/b/", 0, 1, ""}, path_case{"/", 0, 1, "/"},
                                         path_case{"a/b", 0, 0, "b"},
                                         path_case{"name", 0, 0, "name"}, path_case{".", 1, 1, "."},
                                         path_case{"..", 1, 1, ".."}, path_case{"./x", 1, 1, "x"},
                                         path_case{"../x", 1, 1, "x"}, path_case{".x", 0, 0, ".x"},
                                         path_case{"", 0, 0, ""}));

TEST(General, Programs) {
  // A slash anywhere in the name is enough; it need not come first.
  EXPECT_EQ(absolute_program("bin/ls"), 1);
  EXPECT_EQ(absolute_program("ls"), 0);
  EXPECT_EQ(make_absolute("x", "/d"), "/d/x");
  EXPECT_EQ(make_absolute("/x", "/d"), "/x");
  // Without a directory to put in front, the name comes back unchanged.
  EXPECT_EQ(make_absolute("x", std::nullopt), "x");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(full_pathname("./f"), std::string(cwd) + "/f");
  EXPECT_EQ(full_pathname("/abs"), "/abs");
  EXPECT_EQ(file_isdir("/"), 1);
  EXPECT_EQ(file_exists("/nonexistent/x"), 0);
  // Two spellings of the same directory compare equal, and the stat arguments may be null. A path
  // that does not exist yields 0.
  EXPECT_EQ(same_file("/", "/.", nullptr, nullptr), 1);
  EXPECT_EQ(same_file("/", "/nonexistent", nullptr, nullptr), 0);
}

TEST(General, ColonUnits) {
  struct {
    const char *list;
    std::vector<std::string> units;
  } cases[] = {
      {"a::b", {"a", "", "b"}},
      {":a", {"", "a"}},
      {"a:", {"a", ""}},
      {"/bin:/usr/bin", {"/bin", "/usr/bin"}},
      {"", {}},
  };
  for (const auto &c : cases) {
    std::vector<std::string> got;
    int index = 0;
    // The index carries the position from one call to the next. An empty unit is still a present
    // optional, so "a::b" goes on past its empty middle; only nullopt ends the loop. A trailing
    // colon yields one more empty unit, but an empty list yields none.
    while (auto unit = extract_colon_unit(c.list, &index))
      got.push_back(*unit);
    EXPECT_EQ(got, c.units) << c.list;
  }
}

TEST(General, ResourceLimitText) {
  // Leading blanks and a plus sign are skipped, and reading stops at the first character that is
  // not a digit.
  EXPECT_EQ(string_to_rlimtype("  123abc"), 123u);
  EXPECT_EQ(string_to_rlimtype("+7"), 7u);
  // The second argument decides whether a newline follows the number, hence one newline after 42
  // and none after 5.
  testing::internal::CaptureStdout();
  print_rlimtype(42, 1);
  print_rlimtype(5, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "42\n5");
}

TEST(General, GroupList) {
  EXPECT_EQ(group_member(getgid()), 1);
  EXPECT_EQ(group_member(getegid()), 1);
  int count = 0;
  const std::vector<std::string> *list = get_group_list(&count);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(static_cast<int>(list->size()), count);
  EXPECT_EQ((*list)[0], std::to_string(getgid())) << "the real group comes first";
  int acount = 0;
  // The array has to agree with the text list in its length and in its first entry.
  const gid_t *array = get_group_array(&acount);
  EXPECT_EQ(acount, count);
  EXPECT_EQ(array[0], getgid());
}

} // namespace

namespace {

// Sets shell variables for one test and removes them afterwards.
class WithVariables : public testing::Test {
protected:
  // Only the pointer is kept, so name must outlive the test, as a string literal does. Setting a
  // name twice records it twice, and TearDown then unbinds it twice.
  void set(const char *name, const char *value) {
    bind_variable(name, std::string_view(value), 0);
    names_.push_back(name);
  }
  void TearDown() override {
    for (const char *name : names_)
      unbind_variable(name);
  }
  std::vector<const char *> names_;
};

TEST_F(WithVariables, PoliteDirectoryFormat) {
  set("HOME", "/home/u");
  EXPECT_EQ(polite_directory_format("/home/u/x"), "~/x");
  EXPECT_EQ(polite_directory_format("/home/u"), "~");
  // HOME matches only up to a slash or the end of the path, so a sibling directory that merely
  // starts with the same letters is left alone.
  EXPECT_EQ(polite_directory_format("/home/ux"), "/home/ux");
  EXPECT_EQ(polite_directory_format("/etc"), "/etc");
  set("HOME", "/");
  EXPECT_EQ(polite_directory_format("/etc"), "/etc") << "a one-character home is never shortened";
}

TEST_F(WithVariables, TrimPathname) {
  // With a limit of 2 the last two components stay and the rest becomes "...", after a leading
  // "~/" if there is one. "~/ab/c/d" is unchanged because its dropped part, "ab", is shorter than
  // the three dots.
  struct {
    const char *path;
    const char *trimmed;
  } cases[] = {
      {"/usr/local/share/doc", ".../share/doc"},
      {"~/projects/a/b/c", "~/.../b/c"},
      {"~/ab/c/d", "~/ab/c/d"},
      {"/a/b", "/a/b"},
      {"~", "~"},
      {"", ""},
  };
  std::string unset_path = "/usr/local/share/doc";
  EXPECT_EQ(trim_pathname(unset_path, 0), "/usr/local/share/doc");
  set("PROMPT_DIRTRIM", "2");
  for (const auto &c : cases) {
    std::string path = c.path;
    EXPECT_EQ(trim_pathname(path, static_cast<int>(path.size())), c.trimmed) << c.path;
  }
  set("PROMPT_DIRTRIM", "x");
  // A limit that is not a number behaves as if the variable were unset.
  std::string path = "/usr/local/share/doc";
  EXPECT_EQ(trim_pathname(path, 0), "/usr/local/share/doc");
}

TEST_F(WithVariables, TildeExpansion) {
  set("HOME", "/h");
  set("PWD", "/p");
  set("OLDPWD", "/o");
  tilde_initialize();
  // "~0" is the first entry of the directory stack, the current directory; "~9" lies beyond the
  // stack and stays as written, like a quoted or unknown user name. TM_PLAIN expands only at the
  // start of the word, TM_ASSIGNMENT also after the equals sign and each colon, and
  // TM_ASSIGNMENT_VALUE after a colon in text that is already the value.
  struct {
    const char *word;
    int mode;
    const char *expanded;
  } cases[] = {
      {"~", TM_PLAIN, "/h"},
      {"~/x", TM_PLAIN, "/h/x"},
      {"~+/x", TM_PLAIN, "/p/x"},
      {"~-", TM_PLAIN, "/o"},
      {"~0", TM_PLAIN, "/p"},
      {"~9", TM_PLAIN, "~9"},
      {"~\"q\"/x", TM_PLAIN, "~\"q\"/x"},
      {"~no-such-user-yosk/x", TM_PLAIN, "~no-such-user-yosk/x"},
      {"a=~/x", TM_PLAIN, "a=~/x"},
      {"a=~/x:~/y", TM_ASSIGNMENT, "a=/h/x:/h/y"},
      {"x:~/y", TM_ASSIGNMENT_VALUE, "x:/h/y"},
      {"x", TM_PLAIN, "x"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(yosk_tilde_expand(c.word, c.mode), c.expanded) << c.word;
}

TEST(General, TildeFindWord) {
  // -1 is no possible length, so the first check proves that the call stored one.
  int len = -1;
  EXPECT_EQ(yosk_tilde_find_word("~user/x", 0, &len), "~user");
  EXPECT_EQ(len, 5);
  // With the second argument 1 a colon ends the word, as it does in an assignment; with 0 it is
  // part of the name.
  EXPECT_EQ(yosk_tilde_find_word("~a:b/c", 1, &len), "~a");
  EXPECT_EQ(len, 2);
  EXPECT_EQ(yosk_tilde_find_word("~a:b/c", 0, &len), "~a:b");
  // A quote in the prefix rules out expansion: the whole text comes back with length 0. A caller
  // must therefore test the length, not the returned text.
  EXPECT_EQ(yosk_tilde_find_word("~'a'/x", 0, &len), "~'a'/x");
  EXPECT_EQ(len, 0);
}

TEST(General, PosixModeSwitches) {
  int saved_interactive_shell = interactive_shell;
  // The value 0 expected for expand_aliases after leaving posix mode is the one for a shell that
  // is not interactive, so the global is fixed here and put back at the end.
  interactive_shell = 0;
  posix_initialize(1);
  EXPECT_EQ(expand_aliases, 1);
  EXPECT_EQ(source_uses_path, 1);
  EXPECT_EQ(interactive_comments, 1);
  EXPECT_EQ(source_searches_cwd, 0);
  posix_initialize(0);
  EXPECT_EQ(source_searches_cwd, 1);
  EXPECT_EQ(expand_aliases, 0);
  interactive_shell = saved_interactive_shell;
}

} // namespace
