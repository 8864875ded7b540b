// The unit-test program: every test starts from the same reset shell state, whatever ran
// before it, so that the tests pass in any order in one process.
#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

#include "shell_state.h"

namespace {

// Records where the program started, and resets before the first test.
class shell_state_environment : public testing::Environment {
public:
  void SetUp() override {
    std::vector<char> buf(4096);
    if (getcwd(buf.data(), buf.size()))
      unit_test_start_directory = buf.data();
    reset_shell_state();
  }
};

// Resets before each test, ahead of its fixture.
class shell_state_listener : public testing::EmptyTestEventListener {
public:
  void OnTestStart(const testing::TestInfo &) override { reset_shell_state(); }
};

} // namespace

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new shell_state_environment);
  testing::UnitTest::GetInstance()->listeners().Append(new shell_state_listener);
  return RUN_ALL_TESTS();
}
