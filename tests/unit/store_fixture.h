// The fixture of the variable store's tests. Every test starts from an empty store and default
// switches through the shared reset of the shell's state (shell_state.h).
#pragma once

#include <gtest/gtest.h>

#include "execute_cmd.h"
#include "flags.h"
#include "shell.h"
#include "subst.h"
#include "variables.h"

class StoreTest : public ::testing::Test {};
