// The arithmetic evaluator: operators, precedence, numbers in every base, variables and
// assignment, and the exact text of every error.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "builtins/common.h"
#include "expr.h"
#include "flags.h"
#include "sig.h"
#include "variables.h"

namespace {

// Expressions are passed as text to evalexp, which returns the value and reports through an int
// whether the expression was valid. eval_ok and error_of wrap the two outcomes, and value_of reads
// back what an assignment stored. Tables of cases drive the operators, number formats, compound
// assignments and error texts, while single tests cover side effects, recursion and nested
// evaluation. The variables named in SetUp are shared shell globals, so they are unset before each
// test.
class ExprTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (global_variables == nullptr)
      create_variable_tables();
    // A command name would be added to the error messages, and error_of would then no longer
    // return just the expression's part.
    this_command_name = nullptr;
    for (const char *name : {"x", "y", "i", "a", "b"})
      unbind_variable(name);
  }

  static std::int64_t eval_ok(const std::string &text) {
    // Starting from -1, which is neither valid nor invalid, makes the check fail if evalexp does
    // not set it.
    int valid = -1;
    std::int64_t v = evalexp(text, &valid);
    EXPECT_EQ(valid, 1) << text;
    return v;
  }

  static std::string value_of(const char *name) {
    const std::string *v = get_string_value(name);
    // The marker tells an unset variable from one that is set to an empty string.
    return v ? *v : "<unset>";
  }

  // The message printed for an invalid expression, without the shell's prefix.
  static std::string error_of(const std::string &text) {
    ::testing::internal::CaptureStderr();
    int valid = -1;
    std::int64_t v = evalexp(text, &valid);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(valid, 0) << text;
    EXPECT_EQ(v, 0) << text;
    // Cutting at the first ": " removes one prefix field, the shell's name. A line number or
    // command name in the prefix would stay in the result and break the exact comparisons.
    std::size_t colon = err.find(": ");
    return colon == std::string::npos ? err : err.substr(colon + 2);
  }
};

struct value_case {
  const char *text;
  // Results are signed 64-bit and wrap on overflow: 9223372036854775807 + 1 is INT64_MIN, and 3 **
  // 40 comes out negative.
  std::int64_t value;
};

// Deriving from both classes gives the parameterized tests the fixture's helpers as well as
// GetParam.
class ExprValueTest : public ExprTest, public ::testing::WithParamInterface<value_case> {};

TEST_P(ExprValueTest, Evaluates) { EXPECT_EQ(eval_ok(GetParam().text), GetParam().value); }

// Powers group from the right, so 2 ** 3 ** 2 is 2 ** 9, and unary minus binds tighter, so -2 ** 2
// is 4. In 1 | 2 ^ 3 & 4, the & gives 0, ^ gives 2 and | gives 3. Shift counts are taken modulo
// 64: 1 << 64 is 1 and 1 << -1 is 1 << 63. INT64_MIN / -1 has to be handled apart, since the plain
// division can trap. Before a number, -- is two minus signs. A division by 0 on a side that is not
// evaluated is no error, and empty text is a valid 0.
INSTANTIATE_TEST_SUITE_P(
    Operators, ExprValueTest,
    ::testing::Values(value_case{"1 + 2 * 3", 7}, value_case{"(1 + 2) * 3", 9},
                      value_case{"1 + 2 * 3 - 4 / 2 % 3", 5}, value_case{"2 ** 3 ** 2", 512},
                      value_case{"-2 ** 2", 4}, value_case{"2 ** 0", 1}, value_case{"0 ** 0", 1},
                      value_case{"3 ** 40", -6289078614652622815}, value_case{"7 / -2", -3},
                      value_case{"7 % -2", 1}, value_case{"-7 % 2", -1},
                      value_case{"(-9223372036854775807 - 1) / -1", INT64_MIN},
                      value_case{"(-9223372036854775807 - 1) % -1", 0},
                      value_case{"9223372036854775807 + 1", INT64_MIN},
                      value_case{"-(-9223372036854775807 - 1)", INT64_MIN},
                      value_case{"9223372036854775807 * 2", -2}, value_case{"1 << 64", 1},
                      value_case{"1 << -1", INT64_MIN}, value_case{"-8 >> 1", -4},
                      value_case{"-1 >> 63", -1}, value_case{"!0", 1}, value_case{"!7", 0},
                      value_case{"~0", -1}, value_case{"- -3", 3}, value_case{"+4", 4},
                      value_case{"++5", 5}, value_case{"--5", 5}, value_case{"5--3", 8},
                      value_case{"3 < 4", 1}, value_case{"4 <= 4", 1}, value_case{"5 > 6", 0},
                      value_case{"6 >= 7", 0}, value_case{"3 == 3", 1}, value_case{"3 != 3", 0},
                      value_case{"1 < 2 == 1", 1}, value_case{"6 & 3", 2}, value_case{"6 | 3", 7},
                      value_case{"6 ^ 3", 5}, value_case{"1 | 2 ^ 3 & 4", 3},
                      value_case{"1 << 2 + 1", 8}, value_case{"2 && 3", 1}, value_case{"0 || 0", 0},
                      value_case{"0 || 4", 1}, value_case{"1 || 0 && 0", 1},
                      value_case{"0 && 1 / 0", 0}, value_case{"1 || 1 / 0", 1},
                      value_case{"1 ? 2 : 1 / 0", 2}, value_case{"0 ? 1 / 0 : 3", 3},
                      value_case{"0 ? 1 : 0 ? 2 : 3", 3}, value_case{"1 ? 0 ? 5 : 6 : 7", 6},
                      value_case{"1, 2, 3", 3}, value_case{"", 0}, value_case{" \t\n ", 0}));

// In bases up to 36 the case of a letter does not matter: 36#Z is 35 and 16#fF is 255. Above that,
// capitals follow the small letters, so 62#Z is 61, and then come @ for 62 and _ for 63. A base
// without digits gives 0. A number that is too large wraps: 18446744073709551617 is 2^64 + 1 and
// reads as 1.
INSTANTIATE_TEST_SUITE_P(Numbers, ExprValueTest,
                         ::testing::Values(value_case{"0", 0}, value_case{"0x1F", 31},
                                           value_case{"0X10", 16}, value_case{"017", 15},
                                           value_case{"2#101", 5}, value_case{"64#_", 63},
                                           value_case{"64#@", 62}, value_case{"36#Z", 35},
                                           value_case{"62#Z", 61}, value_case{"16#fF", 255},
                                           value_case{"10#", 0},
                                           value_case{"18446744073709551617", 1}));

struct error_case {
  const char *text;
  // The complete message after the shell's prefix, including the newline: the expression, the
  // reason and the error token.
  const char *message;
};

class ExprErrorTest : public ExprTest, public ::testing::WithParamInterface<error_case> {};

TEST_P(ExprErrorTest, Reports) { EXPECT_EQ(error_of(GetParam().text), GetParam().message); }

// The error token runs from the token at fault to the end of the text, so 5 % (2 - 2) + 1 shows
// "(2 - 2) + 1". For 2 ** -1 it is "1", because the minus has been read by then. A negative
// exponent is reported even on the skipped side of &&, unlike a division by 0. A variable in
// parentheses, or one with ++ applied, can no longer be assigned to. Leading blanks are left out
// of the expression shown.
INSTANTIATE_TEST_SUITE_P(
    Messages, ExprErrorTest,
    ::testing::Values(
        error_case{"1 / 0", "1 / 0: division by 0 (error token is \"0\")\n"},
        error_case{"5 % (2 - 2) + 1",
                   "5 % (2 - 2) + 1: division by 0 (error token is \"(2 - 2) + 1\")\n"},
        error_case{"x /= 0", "x /= 0: division by 0 (error token is \"0\")\n"},
        error_case{"a +", "a +: syntax error: operand expected (error token is \"+\")\n"},
        error_case{"$", "$: syntax error: operand expected (error token is \"$\")\n"},
        error_case{"1 + @", "1 + @: syntax error: operand expected (error token is \"@\")\n"},
        error_case{"3 $",
                   "3 $: syntax error: invalid arithmetic operator (error token is \"$\")\n"},
        error_case{"08", "08: value too great for base (error token is \"08\")\n"},
        error_case{"2#2", "2#2: value too great for base (error token is \"2#2\")\n"},
        error_case{"1#1", "1#1: invalid arithmetic base (error token is \"1#1\")\n"},
        error_case{"65#1", "65#1: invalid arithmetic base (error token is \"65#1\")\n"},
        error_case{"0#1", "0#1: invalid number (error token is \"0#1\")\n"},
        error_case{"2#1#1", "2#1#1: invalid number (error token is \"2#1#1\")\n"},
        error_case{"2 ** -1", "2 ** -1: exponent less than 0 (error token is \"1\")\n"},
        error_case{"0 && 2 ** -1", "0 && 2 ** -1: exponent less than 0 (error token is \"1\")\n"},
        error_case{"1 = 2",
                   "1 = 2: attempted assignment to non-variable (error token is \"= 2\")\n"},
        error_case{"(x) = 2",
                   "(x) = 2: attempted assignment to non-variable (error token is \"= 2\")\n"},
        error_case{"x + y = 2",
                   "x + y = 2: attempted assignment to non-variable (error token is \"= 2\")\n"},
        error_case{"x++ = 2",
                   "x++ = 2: attempted assignment to non-variable (error token is \"= 2\")\n"},
        error_case{"++x = 2",
                   "++x = 2: attempted assignment to non-variable (error token is \"= 2\")\n"},
        error_case{"(1", "(1: missing `)' (error token is \"1\")\n"},
        error_case{"1 ? 2",
                   "1 ? 2: `:' expected for conditional expression (error token is \"2\")\n"},
        error_case{"1 ?", "1 ?: expression expected (error token is \"?\")\n"},
        error_case{"1 ? : 2", "1 ? : 2: expression expected (error token is \": 2\")\n"},
        error_case{"1 ? 2 :", "1 ? 2 :: expression expected (error token is \":\")\n"},
        error_case{"1 2", "1 2: syntax error in expression (error token is \"2\")\n"},
        error_case{"  a[1 + 2", "a[1 + 2: bad array subscript (error token is \"a[1 + 2\")\n"}));

TEST_F(ExprTest, ErrorNamesTheRunningCommand) {
  this_command_name = "let";
  ::testing::internal::CaptureStderr();
  int valid;
  evalexp("1/0", &valid);
  std::string err = ::testing::internal::GetCapturedStderr();
  // The command's name stands between the shell's prefix and the expression; searching for this
  // part keeps the test independent of the shell's own name.
  EXPECT_NE(err.find(": let: 1/0: division by 0 (error token is \"0\")\n"), std::string::npos)
      << err;
}

TEST_F(ExprTest, VariablesAreEvaluatedRecursively) {
  bind_variable("x", "y + 1", 0);
  bind_variable("y", "2", 0);
  // The value of x is evaluated as an expression of its own, giving 3 * 2 = 6. Pasting its text
  // into the line would give 2 + 1 * 2 = 4.
  EXPECT_EQ(eval_ok("x * 2"), 6);
  EXPECT_EQ(eval_ok("unset_name + 4"), 4);
  // An empty value counts as 0, just as an unset name does above.
  bind_variable("y", "", 0);
  EXPECT_EQ(eval_ok("y + 1"), 1);
}

// The value being parsed is replaced by its own assignment: the rest of it is still read, and
// an error after the assignment still shows the text as it was.
TEST_F(ExprTest, AValueThatAssignsItsOwnVariableIsReadToTheEnd) {
  bind_variable("x", "x = 100000000000 + 23, y = x * 2 + 000000000000000", 0);
  // Evaluating x first stores 100000000023 in it, then y becomes twice that, 200000000046. The
  // comma expression yields y's value, and the outer + 1 makes it 200000000047.
  EXPECT_EQ(eval_ok("x + 1"), 200000000047);
  EXPECT_EQ(value_of("x"), "100000000023");
  EXPECT_EQ(value_of("y"), "200000000046");
  bind_variable("x", "x = 1000000000000000000 + 2 ) * 3", 0);
  EXPECT_EQ(error_of("x"), "x = 1000000000000000000 + 2 ) * 3: syntax error in expression "
                           "(error token is \") * 3\")\n");
  // The assignment took place before the parser met the stray parenthesis, and the later error
  // does not undo it.
  EXPECT_EQ(value_of("x"), "1000000000000000002");
}

TEST_F(ExprTest, SelfReferenceHitsTheRecursionLimitAndRecovers) {
  bind_variable("x", "x", 0);
  EXPECT_EQ(error_of("x + 1"), "x: expression recursion level exceeded (error token is \"x\")\n");
  // The depth count has to return to its start after the error, or this simple sum would be
  // refused too.
  EXPECT_EQ(eval_ok("1 + 1"), 2);
}

TEST_F(ExprTest, DeepNestingIsRefusedNotOverflowed) {
  // Moderate nesting must still work: the limit lies above 200 levels of parentheses.
  EXPECT_EQ(eval_ok(std::string(200, '(') + "1" + std::string(200, ')')), 1);
  std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
  ::testing::internal::CaptureStderr();
  int valid;
  evalexp(deep, &valid);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(valid, 0);
  EXPECT_NE(err.find("expression recursion level exceeded"), std::string::npos);
  ::testing::internal::CaptureStderr();
  // Unary operators nest as well, so a long run of minus signs needs the same limit as
  // parentheses.
  evalexp(std::string(100000, '-') + "1", &valid);
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(valid, 0);
  EXPECT_NE(err.find("expression recursion level exceeded"), std::string::npos);
  EXPECT_EQ(eval_ok("2 * 3"), 6);
}

TEST_F(ExprTest, AssignmentsStoreDecimalText) {
  EXPECT_EQ(eval_ok("x = 5, y = x * 2"), 10);
  EXPECT_EQ(value_of("x"), "5");
  EXPECT_EQ(value_of("y"), "10");
  EXPECT_EQ(eval_ok("a = b = 3"), 3);
  EXPECT_EQ(value_of("a"), "3");
  EXPECT_EQ(value_of("b"), "3");
  // 1 << 63 is already INT64_MIN, and negating it wraps back to the same value. Its stored text
  // has 20 characters, the longest a 64-bit result can need.
  EXPECT_EQ(eval_ok("x = -(1 << 63)"), INT64_MIN);
  EXPECT_EQ(value_of("x"), "-9223372036854775808");
}

struct op_assign_case {
  const char *text;
  // Both the value of the expression and, as decimal text, what i holds afterwards.
  std::int64_t value;
};

class ExprOpAssignTest : public ExprTest, public ::testing::WithParamInterface<op_assign_case> {};

TEST_P(ExprOpAssignTest, CombinesWithTheOldValue) {
  // Each case starts again from 10, so the expected values do not depend on the order of the
  // table.
  bind_variable("i", "10", 0);
  EXPECT_EQ(eval_ok(GetParam().text), GetParam().value);
  EXPECT_EQ(value_of("i"), std::to_string(GetParam().value));
}

// In i += i += 1, the left i is read as 10 before the right side runs. The right side sets i to
// 11, and the outer assignment then stores 10 + 11 = 21.
INSTANTIATE_TEST_SUITE_P(
    Operators, ExprOpAssignTest,
    ::testing::Values(op_assign_case{"i += 1", 11}, op_assign_case{"i -= 3", 7},
                      op_assign_case{"i *= 3", 30}, op_assign_case{"i /= 3", 3},
                      op_assign_case{"i %= 3", 1}, op_assign_case{"i &= 3", 2},
                      op_assign_case{"i |= 5", 15}, op_assign_case{"i ^= 3", 9},
                      op_assign_case{"i <<= 2", 40}, op_assign_case{"i >>= 1", 5},
                      op_assign_case{"i += i += 1", 21}));

TEST_F(ExprTest, IncrementAndDecrement) {
  bind_variable("x", "1", 0);
  bind_variable("y", "2", 0);
  EXPECT_EQ(eval_ok("x++"), 1);
  EXPECT_EQ(value_of("x"), "2");
  EXPECT_EQ(eval_ok("++x"), 3);
  EXPECT_EQ(eval_ok("x--"), 3);
  EXPECT_EQ(eval_ok("--x"), 1);
  // The longest operator is taken first, so this reads as x++ + y: 1 + 2 gives 3, x becomes 2 and
  // y stays as it was.
  EXPECT_EQ(eval_ok("x+++y"), 3);
  EXPECT_EQ(value_of("x"), "2");
  EXPECT_EQ(value_of("y"), "2");
  // A blank between the operator and the name is allowed: x goes from 2 to 1. Two separate minus
  // signs would have given 2.
  EXPECT_EQ(eval_ok("-- x"), 1);
}

// Skipped operands are still parsed, but their assignments must not reach the variables, which the
// last two checks confirm.
TEST_F(ExprTest, UnevaluatedSidesChangeNothing) {
  bind_variable("x", "1", 0);
  EXPECT_EQ(eval_ok("0 && x++"), 0);
  EXPECT_EQ(eval_ok("1 || (y = 5)"), 1);
  EXPECT_EQ(eval_ok("1 ? 2 : (x = 9)"), 2);
  EXPECT_EQ(eval_ok("0 ? (x = 9) : 3"), 3);
  EXPECT_EQ(value_of("x"), "1");
  EXPECT_EQ(value_of("y"), "<unset>");
}

TEST_F(ExprTest, ArrayElementsAreAssignedOnce) {
  bind_variable("i", "0", 0);
  // The subscript must be evaluated once for both the read and the write; a second evaluation
  // would leave i at 2 and store into another element.
  EXPECT_EQ(eval_ok("a[i++] += 2"), 2);
  EXPECT_EQ(value_of("i"), "1");
  // a[0] is 2 and a[1] is not set yet, so this is 20 + 0.
  EXPECT_EQ(eval_ok("a[0] * 10 + a[1]"), 20);
  EXPECT_EQ(eval_ok("a[1]++"), 0);
  // A negative subscript counts from the end: a[-1] is a[1], now 1 after the increment, and a[0]
  // adds 2.
  EXPECT_EQ(eval_ok("a[-1] + a[0]"), 3);
}

TEST_F(ExprTest, FailedNestedEvaluationLeavesTheOuterOneIntact) {
  // An assign hook that evaluates a bad expression and carries on regardless.
  shell_variable *v = bind_variable("x", "0", 0);
  // The hook runs in the middle of the outer evaluation, so the nested call must save and restore
  // the outer parser's position, even when it fails.
  v->assign_hook = [](shell_variable *self, opt_value, std::int64_t, opt_value) {
    int valid;
    evalexp("1 +", &valid);
    return self;
  };
  ::testing::internal::CaptureStderr();
  // Storing 3 in x triggers the hook and its error message; the outer expression then goes on past
  // the comma to 42.
  EXPECT_EQ(eval_ok("x = 1 + 2, 7 * 6"), 42);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("1 +: syntax error: operand expected"), std::string::npos) << err;
  // Without this, a later assignment to x would run the failing hook again.
  find_variable("x")->assign_hook = nullptr;
}

TEST_F(ExprTest, UnsetVariableUnderSetUStopsTheInput) {
  unbound_vars_is_error = 1;
  ::testing::internal::CaptureStderr();
  int code = 0;
  // With this option set, an unset name does not come back through valid: evalexp throws, and the
  // code says that input should end.
  try {
    int valid;
    evalexp("1 + nosuch", &valid);
  } catch (const top_level_unwind &u) {
    code = u.code;
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  // The flag is cleared before the checks, because the last one evaluates the same unset name and
  // expects 1 + 0 rather than another exception.
  unbound_vars_is_error = 0;
  EXPECT_EQ(code, TL_END_INPUT);
  EXPECT_NE(err.find("nosuch: unbound variable"), std::string::npos) << err;
  EXPECT_EQ(eval_ok("1 + nosuch"), 1);
}

} // namespace
