// The test and [ builtins' expression evaluator: what the [[ ]] parser asks of its operators.
#pragma once

#include <string_view>

// 1 when op is a unary test operator: '-' followed by one of GLNORSabcdefghknoprstuvwxz.
int test_unop(std::string_view op);
// 1 when op is a binary test operator.
int test_binop(std::string_view op);
