// Whether any signal is trapped, which a program start asks: the answer follows every way a trap
// is set, ignored, removed, set aside and reset for a child.
#include <csignal>

#include <gtest/gtest.h>

#include "shell.h"
#include "trap.h"

namespace {

// Each case starts from a fresh table and leaves the signals it uses as it found them.
class TrappedSignals : public testing::Test {
protected:
  void SetUp() override {
    saved_chld_ = get_signal_handler(SIGCHLD);
    for (int sig : {SIGUSR1, SIGUSR2})
      set_signal_handler(sig, SIG_DFL);
    initialize_traps();
  }
  void TearDown() override {
    for (int sig : {SIGUSR1, SIGUSR2})
      set_signal_handler(sig, SIG_DFL);
    set_signal_handler(SIGCHLD, saved_chld_);
    interactive_shell = 0;
    initialize_traps();
  }
  sig_handler_t saved_chld_ = SIG_DFL;
};

TEST_F(TrappedSignals, FollowSettingIgnoringAndRemoving) {
  EXPECT_EQ(any_signals_trapped(), -1);
  // The pseudo-signals are not signals.
  set_signal(TRAP_EXIT, "echo bye");
  set_debug_trap("echo d");
  EXPECT_EQ(any_signals_trapped(), -1);
  set_signal(SIGUSR2, "echo 2");
  EXPECT_EQ(any_signals_trapped(), SIGUSR2);
  // Setting a trapped signal again, or ignoring it, counts it once.
  set_signal(SIGUSR2, "echo again");
  ignore_signal(SIGUSR2);
  set_signal(SIGUSR1, "echo 1");
  EXPECT_EQ(any_signals_trapped(), SIGUSR1);
  restore_default_signal(SIGUSR1);
  EXPECT_EQ(any_signals_trapped(), SIGUSR2);
  restore_default_signal(SIGUSR1);
  restore_default_signal(SIGUSR2);
  EXPECT_EQ(any_signals_trapped(), -1);
}

TEST_F(TrappedSignals, FollowTheChildSignalAndTheTrapsSetAside) {
  set_signal(SIGCHLD, "echo chld");
  EXPECT_EQ(any_signals_trapped(), SIGCHLD);
  // While its trap runs, the SIGCHLD slot is held as not trapped.
  set_impossible_sigchld_trap();
  EXPECT_EQ(any_signals_trapped(), -1);
  maybe_set_sigchld_trap("echo chld");
  EXPECT_EQ(any_signals_trapped(), SIGCHLD);
  set_aside_trap(SIGCHLD, 0);
  EXPECT_EQ(any_signals_trapped(), -1);
}

TEST_F(TrappedSignals, FollowTheResetsOfAChild) {
  // As an interactive shell, so that no fatal-signal handlers stay installed in this process.
  interactive_shell = 1;
  set_signal(SIGUSR1, "echo 1");
  ignore_signal(SIGUSR2);
  reset_signal_handlers();
  // An ignored signal stays trapped in a child; a command trap is dropped.
  EXPECT_EQ(any_signals_trapped(), SIGUSR2);
  set_signal(SIGUSR1, "echo 1");
  free_trap_strings();
  EXPECT_EQ(any_signals_trapped(), SIGUSR2);
  restore_default_signal(SIGUSR2);
  EXPECT_EQ(any_signals_trapped(), -1);
  set_signal(SIGUSR1, "echo 1");
  initialize_traps();
  EXPECT_EQ(any_signals_trapped(), -1);
}

} // namespace
