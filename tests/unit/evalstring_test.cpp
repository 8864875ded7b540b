// The re-entrant evaluator: the caller's state comes back however the string ends, jumps are
// caught or passed on as their code says, and the flags change what runs.
#include <gtest/gtest.h>

#include <string>

#include "builtins/evalstring.h"
#include "eval.h"
#include "execute_cmd.h"
#include "parse/shell_input.h"
#include "shell.h"
#include "sig.h"
#include "unwind_prot.h"
#include "variables.h"

namespace {

// These tests give strings to the evaluator and check the status returned, the variables left
// behind and the jumps raised. A saved_state copies four globals at the moment it is constructed,
// so comparing a fresh one with an earlier one shows whether a call restored them. A variable that
// stays unset or keeps its old value proves that a command was not run.
struct saved_state {
  int level = parse_and_execute_level;
  int indirection = indirection_level;
  int line = line_number;
  int inter = interactive;
  bool operator==(const saved_state &) const = default;
};

TEST(ParseAndExecute, RunsEachCommandAndGivesTheLastStatus) {
  EXPECT_EQ(parse_and_execute("x=1\ny=2; false", "test", 0), 1);
  EXPECT_EQ(*get_string_value("x"), "1");
  EXPECT_EQ(*get_string_value("y"), "2");
  // An empty string runs nothing and gives 0, not the 1 returned by the string before it.
  EXPECT_EQ(parse_and_execute("", "test", 0), 0);
}

TEST(ParseAndExecute, StateComesBackOnEveryRoad) {
  // These values differ from what the flags below ask for, so a missing restore would show up in
  // the comparison.
  interactive = 1;
  line_number = 40;
  saved_state before;
  parse_and_execute("x=1\n\n", "test", PE_NONINTERACTIVE);
  EXPECT_EQ(saved_state{}, before);

  // If nothing is thrown, the code stays TL_NONE and the check after the block fails.
  int code = TL_NONE;
  try {
    // The exit leaves through an exception, so x=3 is not reached, and the state has to be
    // restored while the stack unwinds.
    parse_and_execute("x=2\nexit 3\nx=3", "test", PE_NONINTERACTIVE | PE_RESET_LINE);
  } catch (const top_level_unwind &jump) {
    code = jump.code;
  }
  EXPECT_EQ(code, TL_EXIT_SHELL);
  EXPECT_EQ(*get_string_value("x"), "2");
  EXPECT_EQ(last_command_exit_value, 3);
  EXPECT_EQ(saved_state{}, before);
  EXPECT_EQ(have_unwind_protects(), 0);
}

TEST(ParseAndExecute, ASyntaxErrorStopsTheStringWithTheNestedStatus) {
  testing::internal::CaptureStderr();
  // Commands run one at a time as they are read, so x=before has taken effect when the parser
  // fails. The call returns 1, while last_command_exit_value holds the syntax error's own status.
  EXPECT_EQ(parse_and_execute("x=before\nif\nx=after", "test", 0), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(*get_string_value("x"), "before");
  EXPECT_EQ(last_command_exit_value, STATUS_BAD_SYNTAX);
}

TEST(ParseAndExecute, ADroppedCommandLetsTheRestOfTheStringRun) {
  testing::internal::CaptureStderr();
  // The second, nested call of f exceeds FUNCNEST and drops that command only; the 0 returned
  // comes from the assignment after it.
  int r = parse_and_execute("FUNCNEST=1\nf() { f; }\nf\nx=after", "test", 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 0);
  EXPECT_EQ(*get_string_value("x"), "after");
}

TEST(ParseAndExecute, ParseOnlyRunsNothing) {
  // If this were run, the exit would throw instead of letting the call return 0.
  EXPECT_EQ(parse_and_execute("x=1; exit 4", "test", PE_PARSE_ONLY), 0);
  EXPECT_EQ(get_string_value("x"), nullptr);
}

TEST(ParseAndExecute, FunctionDefinitionsOnly) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse_and_execute("x=1", "f", PE_FUNCDEF_ONLY), 2);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("f: ignoring function definition attempt"), std::string::npos);
  EXPECT_EQ(get_string_value("x"), nullptr);
  // PE_ONE_COMMAND stops after the definition, so x=1 is never looked at and the status is 0
  // rather than the 2 seen above.
  EXPECT_EQ(parse_and_execute("f() { :; }\nx=1", "f", PE_FUNCDEF_ONLY | PE_ONE_COMMAND), 0);
  EXPECT_NE(find_function("f"), nullptr);
  EXPECT_EQ(get_string_value("x"), nullptr);
}

TEST(ParseAndExecute, ReturnStopsTheStringAndStaysRaisedForItsTarget) {
  // This tells the evaluator that something further out is waiting for a return.
  return_catch_flag = 1;
  EXPECT_EQ(evalstring("x=1; return 6; x=2", "eval", 0), 6);
  EXPECT_EQ(*get_string_value("x"), "1");
  EXPECT_EQ(returning, 1);
  // evalstring leaves the return pending for its caller, so the test has to clear both flags
  // itself.
  returning = return_catch_flag = 0;
}

TEST(ParseString, ConsumesTheTextWithoutRunningIt) {
  std::string text = "x=1; y=2";
  char *end = nullptr;
  // The result is the number of characters consumed, 8 here, and end points just past them in the
  // caller's own buffer.
  EXPECT_EQ(parse_string(text.data(), "test", 0, &end), static_cast<int>(text.size()));
  EXPECT_EQ(end, text.data() + text.size());
  EXPECT_EQ(get_string_value("x"), nullptr);
}

} // namespace
