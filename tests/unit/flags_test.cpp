// Unit tests of the single-letter option flags: the table, $-, change_flag's refusals and side
// effects, the reset for a script started afresh, and the option string of `set`.
#include <gtest/gtest.h>

#include <cstring>

#include "execute_cmd.h"
#include "flags.h"
#include "shell.h"

namespace {

// These switches are globals shared by the whole process, so the fixture resets them both before
// and after each test; otherwise a letter left on by one test would show up in another's $-
// string.
class FlagsTest : public ::testing::Test {
protected:
  void SetUp() override { defaults(); }
  void TearDown() override { defaults(); }
  static void defaults() {
    // The table ends at a row whose name is 0.
    for (const shell_flag *f = shell_flags; f->name; f++)
      *f->value = 0;
    // The loop has just cleared the switches behind h, B and H, so setting them has to come after
    // it. With nothing else on, $- then reads "hBH".
    hashing_enabled = brace_expansion = history_expansion = 1;
    exit_immediately_on_error = 0;
    want_pending_command = read_from_stdin = 0;
    builtin_ignoring_errexit = 0;
    interactive_shell = 0;
  }
};

struct DashCase {
  const char *name;
  const char *letters_on;
  int pending_command;
  int from_stdin;
  const char *expected;
};

class DollarDash : public FlagsTest, public ::testing::WithParamInterface<DashCase> {};

TEST_P(DollarDash, ListsTheLettersInTableOrderThenCAndS) {
  const DashCase &c = GetParam();
  // Writing through find_flag skips the side effects of change_flag. The pointer is used
  // unchecked, so each letter of a case must have a row in the table.
  for (const char *p = c.letters_on; *p; p++)
    *find_flag(*p) = 1;
  want_pending_command = c.pending_command;
  read_from_stdin = c.from_stdin;
  EXPECT_EQ(which_set_flags(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DollarDash,
                         ::testing::Values(DashCase{"defaults_c", "", 1, 0, "hBHc"},
                                           DashCase{"ix_stdin", "xi", 0, 1, "hixBHs"},
                                           DashCase{"all_off", "", 0, 0, "hBH"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Each letter of the table has its own switch: with every switch off, turning one letter on
// through change_flag sets that row's switch, and $- shows that letter alone.
TEST_F(FlagsTest, EachLetterTurnsOnItsOwnSwitch) {
  for (const shell_flag *row = shell_flags; row->name; row++) {
    SCOPED_TRACE(static_cast<char>(row->name));
    // Clearing inside the outer loop keeps the previous row's letter out of $-. It is done by
    // direct writes because change_flag refuses to turn r off.
    for (const shell_flag *f = shell_flags; f->name; f++)
      *f->value = 0;
    EXPECT_EQ(find_flag(row->name), row->value);
    EXPECT_EQ(change_flag(row->name, FLAG_ON), 0);
    EXPECT_EQ(*row->value, 1);
    EXPECT_EQ(which_set_flags(), std::string(1, static_cast<char>(row->name)));
  }
}

TEST_F(FlagsTest, LettersOutsideTheTableAndBadSignsAreRefused) {
  // Here c and s can appear in $- and o ends the option string of `set`, yet none of them can be
  // changed as a letter.
  for (int c : {'c', 's', 'o', 'z'})
    EXPECT_EQ(change_flag(c, FLAG_ON), FLAG_ERROR) << static_cast<char>(c);
  EXPECT_EQ(find_flag('c'), nullptr);
  EXPECT_EQ(change_flag('x', '?'), FLAG_ERROR);
  EXPECT_EQ(echo_command_at_execute, 0);
}

TEST_F(FlagsTest, ChangeReturnsTheOldValue) {
  EXPECT_EQ(change_flag('x', FLAG_ON), 0);
  EXPECT_EQ(change_flag('x', FLAG_ON), 1);
  EXPECT_EQ(change_flag('x', FLAG_OFF), 1);
  EXPECT_EQ(echo_command_at_execute, 0);
}

TEST_F(FlagsTest, ErrexitActsUnlessABuiltinSuspendsIt) {
  change_flag('e', FLAG_ON);
  EXPECT_EQ(errexit_flag, 1);
  EXPECT_EQ(exit_immediately_on_error, 1);
  // Turning e off first means the final 0 shows that the suspended call did not set the acting
  // switch, while errexit_flag still records the request.
  change_flag('e', FLAG_OFF);
  builtin_ignoring_errexit = 1;
  change_flag('e', FLAG_ON);
  EXPECT_EQ(errexit_flag, 1);
  EXPECT_EQ(exit_immediately_on_error, 0);
}

TEST_F(FlagsTest, RestrictedModeCannotBeTurnedOff) {
  restricted = 1;
  EXPECT_EQ(change_flag('r', FLAG_OFF), FLAG_ERROR);
  EXPECT_EQ(restricted, 1);
}

TEST_F(FlagsTest, NoexecHasNoEffectInAnInteractiveShell) {
  interactive_shell = 1;
  // The request is accepted and returns the old value 0, not FLAG_ERROR; it is just not carried
  // out.
  EXPECT_EQ(change_flag('n', FLAG_ON), 0);
  EXPECT_EQ(read_but_dont_execute, 0);
  interactive_shell = 0;
  change_flag('n', FLAG_ON);
  EXPECT_EQ(read_but_dont_execute, 1);
}

TEST_F(FlagsTest, ResetKeepsErrexitFlagAndTraceModes) {
  change_flag('e', FLAG_ON);
  change_flag('E', FLAG_ON);
  change_flag('T', FLAG_ON);
  change_flag('a', FLAG_ON);
  change_flag('h', FLAG_OFF);
  pipefail_opt = 1;
  interactive_comments = 0;
  reset_shell_flags();
  EXPECT_EQ(exit_immediately_on_error, 0);
  EXPECT_EQ(mark_modified_vars, 0);
  EXPECT_EQ(pipefail_opt, 0);
  EXPECT_EQ(hashing_enabled, 1);
  EXPECT_EQ(interactive_comments, 1);
  // The e stays because $- follows errexit_flag, not the acting switch checked above; a is gone
  // and h is back.
  EXPECT_EQ(which_set_flags(), "ehBEHT");
}

TEST_F(FlagsTest, OptionStringOfSet) {
  initialize_flags();
  EXPECT_STREQ(optflags, "+abefhikmnprtuvxBCEHIPTo;");
  // The plus sign, 22 letters and "o;" make 25 characters, and the NUL makes 26.
  EXPECT_EQ(std::strlen(optflags) + 1, 26u);
}

} // namespace
