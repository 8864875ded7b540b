// Top-level jumps and the exits: each code reaches the nearest catcher, and the exits end the
// process with the status given.
#include <cstdio>
#include <exception>
#include <type_traits>

#include <gtest/gtest.h>

#include "shell.h"
#include "sig.h"

namespace {

static_assert(!std::is_base_of_v<std::exception, top_level_unwind>,
              "a general handler must never take a jump to the top level");
static_assert(TL_NONE == 0 && TL_END_INPUT == 1 && TL_DROP_COMMAND == 2 && TL_EXIT_SHELL == 3 &&
              TL_ERROR_EXIT == 4);

TEST(TopLevel, JumpCarriesItsCodeToTheNearestCatcher) {
  for (top_level_jump code : {TL_END_INPUT, TL_DROP_COMMAND, TL_EXIT_SHELL, TL_ERROR_EXIT}) {
    int outer = TL_NONE, inner = TL_NONE;
    try {
      try {
        jump_to_top_level(code);
      } catch (const top_level_unwind &jump) {
        inner = jump.code;
        throw;
      }
    } catch (const top_level_unwind &jump) {
      outer = jump.code;
    }
    EXPECT_EQ(inner, code);
    EXPECT_EQ(outer, code);
  }
}

TEST(TopLevel, SuspendingImmediateInterruptsRestoresTheCallersSetting) {
  interrupt_immediately = 1;
  {
    immediate_interrupts_suspended held;
    EXPECT_EQ(interrupt_immediately, 0);
    {
      immediate_interrupts_suspended again;
      EXPECT_EQ(interrupt_immediately, 0);
    }
    EXPECT_EQ(interrupt_immediately, 0);
  }
  EXPECT_EQ(interrupt_immediately, 1);
  interrupt_immediately = 0;
}

TEST(ExitDeathTest, ExitsWithTheStatusGiven) {
  for (int status : {0, 1, 3, 127}) {
    EXPECT_EXIT(exit_shell(status), testing::ExitedWithCode(status), "");
    EXPECT_EXIT(sh_exit(status), testing::ExitedWithCode(status), "");
  }
}

TEST(ExitDeathTest, ExitShellFlushesBufferedOutput) {
  // Standard output is a pipe here, so fully buffered: the text shows only if it is flushed.
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "w", stdout);
        std::setvbuf(stderr, nullptr, _IOFBF, 256);
        std::fputs("pending", stderr);
        exit_shell(4);
      },
      testing::ExitedWithCode(4), "^pending$");
}

} // namespace
