// Prompt decoding: every escape, octal escapes and their failures, the expansion step, and text
// from outside the shell that must never be expanded.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "execute_cmd.h"
#include "prompt.h"
#include "shell.h"
#include "variables.h"
#include "version.h"

namespace {

// Feeds prompt strings to decode_prompt_string and compares the decoded text, then checks which of
// PS1 and PS2 prompt_again shows. The fixture binds HOME and PWD and sets the host and shell names
// before each test, and the expected strings follow from those values. The tests steer the decoder
// by writing the shell's globals directly, so a new test has to set each global it depends on
// before it decodes.
struct case_row {
  const char *prompt;
  const char *decoded;
};

class PromptTest : public testing::Test {
protected:
  void SetUp() override {
    bind_variable("HOME", "/home/u", 0);
    // PWD lies below HOME, so \w shortens it to ~/src and \W keeps the last component, src. The
    // host name has dots, which makes \h (box) differ from \H.
    bind_variable("PWD", "/home/u/src", 0);
    current_host_name = "box.example.org";
    shell_name = "/usr/bin/yosk";
  }
  void TearDown() override { promptvars = 1; }
};

TEST_F(PromptTest, EscapesWithoutExpansion) {
  promptvars = 0;
  // Three octal digits make one byte: \101 is 64 + 1 = 65, an A. \12x has only two and \8 is no
  // octal digit, so both stay as written, while \000 adds nothing and leaves the x.
  const case_row rows[] = {
      {"\\a\\e\\r", "\a\033\r"},
      {"a\\\\b", "a\\b"},
      {"\\n", "\n"},
      {"\\101", "A"},
      {"\\12x", "\\12x"},
      {"\\8", "\\8"},
      {"\\q", "\\q"},
      {"end\\", "end\\"},
      {"\\000x", "x"},
      {"\\h \\H", "box box.example.org"},
      {"\\s", "yosk"},
      {"\\w \\W", "~/src src"},
      {"\\[\\]", ""},
      {"\\Dx", "\\Dx"},
      {"$HOME", "$HOME"},
  };
  for (const case_row &r : rows)
    EXPECT_EQ(decode_prompt_string(r.prompt), r.decoded) << r.prompt;
  EXPECT_EQ(decode_prompt_string("\\v"), dist_version);
  // The expected text depends on who runs the test: # for effective user 0, $ for others.
  EXPECT_EQ(decode_prompt_string("\\$"), geteuid() == 0 ? "#" : "$");
}

TEST_F(PromptTest, ExpandedWithPromptvars) {
  bind_variable("x", "value", 0);
  EXPECT_EQ(decode_prompt_string("$x:\\$"), geteuid() == 0 ? "value:#" : "value:$");
  EXPECT_EQ(decode_prompt_string("\\w"), "~/src");
}

TEST_F(PromptTest, TheWorkingDirectoryAtHomeAndAtTheRoot) {
  bind_variable("PWD", "/home/u", 0);
  EXPECT_EQ(decode_prompt_string("\\w \\W"), "~ ~");
  bind_variable("PWD", "/", 0);
  EXPECT_EQ(decode_prompt_string("\\w \\W"), "/ /");
}

TEST_F(PromptTest, OutsideTextIsNeverExpanded) {
  // A host, user, directory or invocation name is shown as it is, whatever it holds.
  current_host_name = "$(touch pwned)`x`$HOME";
  // This host name holds no dot, so \h has nothing to cut and must equal \H.
  EXPECT_EQ(decode_prompt_string("\\h"), "$(touch pwned)`x`$HOME");
  EXPECT_EQ(decode_prompt_string("\\H"), "$(touch pwned)`x`$HOME");
  bind_variable("PWD", "/tmp/$HOME", 0);
  EXPECT_EQ(decode_prompt_string("\\w"), "/tmp/$HOME");
  EXPECT_EQ(decode_prompt_string("\\W"), "$HOME");
  shell_name = "/bin/$x";
  EXPECT_EQ(decode_prompt_string("\\s"), "$x");
  // Had the $(touch pwned) in the host name been run, the file would now exist in the working
  // directory.
  EXPECT_EQ(access("pwned", F_OK), -1);
}

TEST_F(PromptTest, PosixModeNumbersTheHistoryWithBang) {
  posixly_correct = 1;
  // A single ! becomes the history number, which is 1 with an empty history; a doubled one gives a
  // literal !.
  EXPECT_EQ(decode_prompt_string("a!b"), "a1b");
  EXPECT_EQ(decode_prompt_string("!!"), "!");
  posixly_correct = 0;
  EXPECT_EQ(decode_prompt_string("a!b"), "a!b");
}

TEST_F(PromptTest, ExpansionKeepsTheLastStatus) {
  last_command_exit_value = 7;
  decode_prompt_string("$x");
  EXPECT_EQ(last_command_exit_value, 7);
}

TEST_F(PromptTest, LevelsSelectPs1AndPs2) {
  bind_variable("PS1", "one", 0);
  bind_variable("PS2", "two", 0);
  interactive = 1;
  // The first prompt_again shows PS1 and leaves the level at 1; the second shows PS2 and moves it
  // to 2. Setting the level back to 1 starts the cycle again.
  set_current_prompt_level(1);
  prompt_again();
  EXPECT_EQ(current_decoded_prompt, "one");
  EXPECT_EQ(get_current_prompt_level(), 1);
  prompt_again();
  EXPECT_EQ(current_decoded_prompt, "two");
  EXPECT_EQ(get_current_prompt_level(), 2);
  set_current_prompt_level(1);
  prompt_again();
  EXPECT_EQ(current_decoded_prompt, "one");
}

} // namespace
