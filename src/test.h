// The conditional expressions of the test and [ builtins, whose primaries also serve the
// [[ ]] command.
#pragma once

#include <string>
#include <string_view>

#include "lib/sh/strvec.h"

// binary_test flags.
// "=", "==" and "!=" match the left side against the right side as a pattern.
inline constexpr int TF_PATTERN = 0x1;
// The integer comparisons evaluate their operands as arithmetic expressions.
inline constexpr int TF_ARITH = 0x2;
// "<" and ">" follow the locale's collation (above compatibility level 40).
inline constexpr int TF_LOCALE = 0x4;

// The status of test or [ with the first argc words of argv (argv[0] is "test" or "["):
// 0 true, 1 false, 2 after a syntax error's message.
int test_command(int argc, const string_vector &argv);
// The same over the words argv[0] to argv[argc - 1] where they are, without copying them.
int test_command_args(int argc, const std::string *const *argv);
// 1 when the unary primary op ("-" and a letter; only the letter counts) holds for arg.
int unary_test(std::string_view op, const std::string &arg);
// 1 when the binary primary op holds for left and right, under the TF_* flags.
int binary_test(std::string_view op, const std::string &left, const std::string &right, int flags);
// 1 when op is a unary test operator: '-' followed by one of GLNORSabcdefghknoprstuvwxz.
int test_unop(std::string_view op);
// 1 when op is a binary test operator.
int test_binop(std::string_view op);
