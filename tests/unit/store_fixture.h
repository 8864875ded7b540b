// A fixture that gives each test of the variable store an empty store and
// default switches.
#pragma once

#include <gtest/gtest.h>

#include "execute_cmd.h"
#include "flags.h"
#include "shell.h"
#include "subst.h"
#include "variables.h"

inline void reset_store() {
  temporary_env.reset();
  if (shell_variables)
    delete_all_contexts(shell_variables);
  variable_context = 0;
  if (shell_functions)
    hash_flush(shell_functions.get());
  create_variable_tables();
  for (auto &d : dollar_vars)
    d.reset();
  rest_of_args.reset();
  mark_modified_vars = posixly_correct = restricted = 0;
  executing_builtin = expanding_redir = subshell_environment = assigning_in_environment = 0;
  last_command_exit_value = 0;
  array_needs_making = 1;
}

class StoreTest : public ::testing::Test {
protected:
  void SetUp() override { reset_store(); }
  void TearDown() override { reset_store(); }
};
