// The function-call frame: what a call pushes onto the call-stack arrays and the executor's state
// comes off again when it returns, also when the body has unset one of the arrays.
#include <gtest/gtest.h>

#include <string>

#include "execute_cmd.h"
#include "parse/parse_text.h"
#include "variables.h"

namespace {

void run(const std::string &text) {
  parse_text_result parsed = parse_text(text, "test");
  ASSERT_EQ(parsed.status, 0) << parsed.errors;
  for (auto &c : parsed.commands)
    execute_command(c.get());
}

// The number of elements of an indexed array, or -1 when the name is no such variable.
int elements(const char *name) {
  shell_variable *v = find_variable(name);
  return v && array_p(v) && array_cell(v) ? array_num_elements(array_cell(v)) : -1;
}

TEST(FunctionFrame, NestedCallsLeaveTheCallStackAsTheyFoundIt) {
  initialize_dynamic_variables();
  run("f() { g; n=${#FUNCNAME[@]}; }; g() { m=${#YOSK_LINENO[@]}; for i in 1; do return; done; }"
      "; f; f");
  EXPECT_EQ(*get_string_value("m"), "2");
  EXPECT_EQ(*get_string_value("n"), "1");
  for (const char *name : {"FUNCNAME", "YOSK_SOURCE", "YOSK_LINENO"})
    EXPECT_EQ(elements(name), 0) << name;
  EXPECT_EQ(variable_context, 0);
  EXPECT_EQ(funcnest, 0);
  EXPECT_EQ(loop_level, 0);
  EXPECT_EQ(this_shell_function, nullptr);
}

// The record of the FUNCNAME the call found is gone when the call ends: it is not looked at.
TEST(FunctionFrame, AnArrayTheBodyUnsetIsLeftAlone) {
  initialize_dynamic_variables();
  run("g() { :; }; f() { unset FUNCNAME; g; }; f; g");
  EXPECT_EQ(find_variable("FUNCNAME"), nullptr);
  EXPECT_EQ(elements("YOSK_SOURCE"), 0);
  EXPECT_EQ(elements("YOSK_LINENO"), 0);
}

} // namespace
