// Acting on recorded signals and the exits: an interrupt becomes the jump its shell needs, a
// fatal signal ends the process by that signal, and the exits end it with the status given.
#include <csignal>
#include <cstdio>
#include <exception>
#include <type_traits>

#include <gtest/gtest.h>

#include "execute_cmd.h"
#include "quit.h"
#include "shell.h"
#include "sig.h"

namespace {

static_assert(!std::is_base_of_v<std::exception, top_level_unwind>,
              "a general handler must never take a jump to the top level");

// The code of the jump that a recorded interrupt becomes, or TL_NONE when there was none.
int jump_of_quit_check() {
  try {
    quit_check();
  } catch (const top_level_unwind &jump) {
    return jump.code;
  }
  return TL_NONE;
}

TEST(QuitCheck, NothingRecordedGoesOn) {
  last_command_exit_value = 7;
  EXPECT_EQ(jump_of_quit_check(), TL_NONE);
  EXPECT_EQ(last_command_exit_value, 7);
}

// A script is left on an interrupt; an interactive shell drops the command and reads the next.
TEST(QuitCheck, InterruptJumpsWithStatus130AndIsActedOnOnce) {
  for (int is_interactive : {0, 1}) {
    interactive = is_interactive;
    interrupt_state = 1;
    EXPECT_EQ(jump_of_quit_check(), is_interactive ? TL_DROP_COMMAND : TL_EXIT_SHELL);
    EXPECT_EQ(interrupt_state, 0);
    EXPECT_EQ(last_command_exit_value, 130);
    EXPECT_EQ(jump_of_quit_check(), TL_NONE);
  }
}

TEST(QuitCheckDeathTest, FatalSignalEndsTheProcessByThatSignalBeforeAnInterrupt) {
  EXPECT_EXIT(
      {
        interrupt_state = 1;
        terminating_signal = SIGTERM;
        jump_of_quit_check();
      },
      testing::KilledBySignal(SIGTERM), "");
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
