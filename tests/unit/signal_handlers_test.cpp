// The shell's signal handlers only record and wake the signal pipe; a fault the process causes
// itself ends it at once; the quit check acts on what was recorded.
#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <unistd.h>

#include "execute_cmd.h"
#include "quit.h"
#include "shell.h"
#include "sig.h"

namespace {

// Calls the signal handlers directly to see what they record and that they wake the pipe, then
// lets child processes receive real signals and watches how they end. A handler leaves its mark in
// a global and makes the pipe readable; the quit check later turns the mark into a jump or a death
// by signal. The helper polls with a zero timeout, so it answers at once instead of waiting. Since
// the marks are globals, the test that runs in the main process clears them itself.
bool signal_pipe_readable() {
  struct pollfd p = {signal_pipe_read_fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST(SignalHandlers, RecordAndWakeThePipe) {
  ASSERT_EQ(open_signal_pipe(), 0);
  // Empties the pipe of earlier wakes, so that what is readable below comes from the handlers
  // called here.
  drain_signal_pipe();
  sigint_sighandler(SIGINT);
  // Two interrupts before a check leave the flag at 1, as it is no count, and one drain removes
  // the wakes of both.
  sigint_sighandler(SIGINT);
  EXPECT_EQ(interrupt_state, 1);
  EXPECT_TRUE(signal_pipe_readable());
  drain_signal_pipe();
  EXPECT_FALSE(signal_pipe_readable());

  termsig_sighandler(SIGHUP);
  EXPECT_EQ(terminating_signal, SIGHUP);
  alrm_catcher(SIGALRM);
  EXPECT_EQ(read_timeout_expired, 1);
  EXPECT_TRUE(signal_pipe_readable());
  drain_signal_pipe();
  // These flags outlive the test; left set, they would make the next quit check in this process
  // act on them.
  interrupt_state = 0;
  terminating_signal = 0;
  read_timeout_expired = 0;
}

TEST(SignalHandlers, SetSignalHandlerGivesThePreviousOne) {
  // Setting a handler returns the one it replaces, so the second call both restores the old
  // handler and proves that the first took effect.
  sig_handler_t old = set_signal_handler(SIGUSR2, sigterm_sighandler);
  EXPECT_EQ(set_signal_handler(SIGUSR2, old), sigterm_sighandler);
}

TEST(SignalHandlersDeathTest, AFaultOfTheShellItselfEndsItAtOnce) {
#ifdef YOSK_SANITIZE
  GTEST_SKIP() << "the sanitizer reports the fault itself";
#endif
  // The volatile qualifiers keep the compiler from dropping the store through the null pointer,
  // which has to fault for the test to mean anything.
  EXPECT_EXIT(
      {
        set_signal_handler(SIGSEGV, termsig_sighandler);
        volatile int *volatile p = nullptr;
        *p = 1;
      },
      testing::KilledBySignal(SIGSEGV), "");
}

TEST(SignalHandlersDeathTest, ASentFatalSignalIsActedOnAtTheQuitCheck) {
  // Separate exit codes tell the failures apart: 3 means that the handler had not recorded the
  // signal, 4 that quit_check returned.
  EXPECT_EXIT(
      {
        set_signal_handler(SIGTERM, termsig_sighandler);
        kill(getpid(), SIGTERM);
        if (terminating_signal != SIGTERM)
          _exit(3);
        quit_check();
        _exit(4);
      },
      testing::KilledBySignal(SIGTERM), "");
}

TEST(SignalHandlersDeathTest, AnInterruptEndsANonInteractiveShellWith130) {
  EXPECT_EXIT(
      {
        try {
          interrupt_state = 1;
          quit_check();
        } catch (const top_level_unwind &jump) {
          // Status 5 stands for a jump of another kind and 6 for no jump at all, so only the right
          // jump can give 130.
          _exit(jump.code == TL_EXIT_SHELL ? exit_status_of(last_command_exit_value) : 5);
        }
        _exit(6);
      },
      testing::ExitedWithCode(130), "");
}

} // namespace
