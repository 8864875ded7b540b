// The compiled-in builtin rows are stored in name order, the order the lookups search by: the
// first index of the table is made without sorting on that promise.
#include <gtest/gtest.h>

#include "builtins/builtins.h"

namespace {

TEST(CompiledBuiltins, AreStoredInNameOrder) {
  ASSERT_NE(static_shell_builtins[0].name, nullptr);
  for (const shell_builtin *b = static_shell_builtins; b[1].name; b++)
    EXPECT_LT(shell_builtin_compare(b, b + 1), 0) << b->name << " before " << b[1].name;
}

} // namespace
