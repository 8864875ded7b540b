// Test helper: the one reset of the shell's global state that every unit test starts from.
#pragma once

#include <string>

// The working directory the test program started in; every test starts there.
extern std::string unit_test_start_directory;

// Puts every global of the shell's units back to its value at program start: the variable
// store emptied, the options, the parser and input state, the executor's and start-up's state,
// the caches of the builtins, history, the line editor and the printer.
void reset_shell_state();
