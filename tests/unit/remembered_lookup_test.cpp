// Remembered lookups of fixed names give what find_variable gives, whatever has come and gone in
// the store since the last lookup.
#include <gtest/gtest.h>

#include "execute_cmd.h"
#include "store_fixture.h"
#include "variables.h"

namespace {

constexpr hashed_name x_name("x");

TEST_F(StoreTest, RememberedLookupFollowsTheStore) {
  remembered_lookup x{x_name};
  EXPECT_EQ(find_variable(x), nullptr);
  shell_variable *first = bind_variable("x", "1", 0);
  EXPECT_EQ(find_variable(x), first);
  EXPECT_EQ(find_variable(x), first);
  EXPECT_EQ(last_table_searched, global_variables->table.get());

  unbind_variable("x");
  EXPECT_EQ(find_variable(x), nullptr);
  shell_variable *second = bind_variable("x", "2", 0);
  EXPECT_EQ(find_variable(x), second);

  // A local hides the global one while its function runs.
  push_context("f", 0, nullptr);
  shell_variable *local = make_local_variable("x");
  EXPECT_EQ(find_variable(x), local);
  pop_context();
  EXPECT_EQ(find_variable(x), second);

  // So does an assignment before a builtin, while the builtin runs.
  temporary_env = hash_create<std::unique_ptr<shell_variable>>(4);
  shell_variable *temp = make_new_variable("x", temporary_env.get());
  executing_builtin = 1;
  EXPECT_EQ(find_variable(x), temp);
  executing_builtin = 0;
  temporary_env.reset();
  EXPECT_EQ(find_variable(x), second);

  delete_all_contexts(shell_variables);
  EXPECT_EQ(find_variable(x), nullptr);
}

} // namespace
