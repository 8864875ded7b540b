// Signal names and their decoding: the contract kill and trap build on.
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "shell.h"
#include "trap.h"

namespace {

// One spelling of a signal with the DSIG_ flags in force. expected is the slot number, or -1 when
// the text is refused.
struct decode_case {
  const char *text;
  int flags;
  int expected;
};

// The most permissive decoding: either case, with or without the SIG prefix.
constexpr int BOTH = DSIG_ANY_CASE | DSIG_SIG_PREFIX;

class DecodeSignal : public testing::TestWithParam<decode_case> {};

TEST_P(DecodeSignal, GivesTheSlotNumber) {
  const decode_case &c = GetParam();
  EXPECT_EQ(decode_signal(c.text, c.flags), c.expected) << c.text << " flags " << c.flags;
}

// The two flags are independent: "SIGINT" needs DSIG_SIG_PREFIX even when any case is allowed, and
// "sigint" needs both. The pseudo-signals take no prefix, so "SIGDEBUG" is refused under every
// flag. The number 0 is the EXIT slot, and a trailing blank spoils a name.
INSTANTIATE_TEST_SUITE_P(
    Names, DecodeSignal,
    testing::Values(decode_case{"int", BOTH, SIGINT}, decode_case{"INT", BOTH, SIGINT},
                    decode_case{"SIGINT", BOTH, SIGINT}, decode_case{"sigint", BOTH, SIGINT},
                    decode_case{"2", BOTH, SIGINT}, decode_case{"INT", 0, SIGINT},
                    decode_case{"int", 0, -1}, decode_case{"SIGINT", 0, -1},
                    decode_case{"SIGINT", DSIG_SIG_PREFIX, SIGINT},
                    decode_case{"sigint", DSIG_SIG_PREFIX, -1},
                    decode_case{"SIGINT", DSIG_ANY_CASE, -1}, decode_case{"EXIT", 0, TRAP_EXIT},
                    decode_case{"exit", DSIG_ANY_CASE, TRAP_EXIT}, decode_case{"0", 0, TRAP_EXIT},
                    decode_case{"DEBUG", 0, TRAP_DEBUG}, decode_case{"err", BOTH, TRAP_ERR},
                    decode_case{"RETURN", BOTH, TRAP_RETURN}, decode_case{"SIGDEBUG", BOTH, -1},
                    decode_case{"", BOTH, -1}, decode_case{"-2", BOTH, -1},
                    decode_case{"FOO", BOTH, -1}, decode_case{"INT ", BOTH, -1}));

// NSIG - 1 is the last number accepted. The slots behind it can be reached by name only.
TEST(DecodeSignal, NumbersStopBeforeThePseudoSignals) {
  EXPECT_EQ(decode_signal(std::to_string(NSIG - 1), 0), NSIG - 1);
  EXPECT_EQ(decode_signal(std::to_string(TRAP_DEBUG), 0), -1);
  EXPECT_EQ(decode_signal(std::to_string(TRAP_RETURN), 0), -1);
}

TEST(DecodeSignal, TheRealTimeRangeIsNamedFromBothEnds) {
  EXPECT_EQ(decode_signal("RTMIN", 0), SIGRTMIN);
  EXPECT_EQ(decode_signal("RTMIN+1", 0), SIGRTMIN + 1);
  EXPECT_EQ(decode_signal("SIGRTMAX-1", BOTH), SIGRTMAX - 1);
  EXPECT_EQ(decode_signal("rtmax", BOTH), SIGRTMAX);
  // Names count from the nearer end of the range, so a signal close to the top is given as an
  // offset from SIGRTMAX.
  EXPECT_STREQ(signal_name(SIGRTMIN + 1), "SIGRTMIN+1");
  EXPECT_STREQ(signal_name(SIGRTMAX - 2), "SIGRTMAX-2");
}

TEST(SignalName, NamesEverySlotAndRefusesOthers) {
  EXPECT_STREQ(signal_name(TRAP_EXIT), "EXIT");
  EXPECT_STREQ(signal_name(SIGHUP), "SIGHUP");
  EXPECT_STREQ(signal_name(SIGCHLD), "SIGCHLD");
  EXPECT_STREQ(signal_name(TRAP_DEBUG), "DEBUG");
  EXPECT_STREQ(signal_name(TRAP_ERR), "ERR");
  EXPECT_STREQ(signal_name(TRAP_RETURN), "RETURN");
  EXPECT_STREQ(signal_name(-1), "invalid signal number");
  // Slots run from 0 to BASE_NSIG - 1, so this is the first number past the table.
  EXPECT_STREQ(signal_name(BASE_NSIG), "invalid signal number");
  // Every name has to decode back to its own slot. The prefix flag is needed because real signals
  // are named with SIG, and the case flag is not, because the names come in upper case.
  for (int n = 0; n < BASE_NSIG; n++)
    EXPECT_EQ(decode_signal(signal_name(n), DSIG_SIG_PREFIX), n) << signal_name(n);
}

} // namespace

namespace {

// Each case starts from a fresh table and leaves SIGUSR2 and SIGCHLD as it found them.
class TrapTable : public testing::Test {
protected:
  // SIGUSR2 is set to its default first: if it were ignored when the table first looks it up, it
  // could not be trapped at all.
  void SetUp() override {
    saved_chld_ = get_signal_handler(SIGCHLD);
    set_signal_handler(SIGUSR2, SIG_DFL);
    initialize_traps();
  }
  // The handlers are put back before the table is cleared, so that the next case finds neither a
  // handler nor a slot from this one.
  void TearDown() override {
    set_signal_handler(SIGUSR2, SIG_DFL);
    set_signal_handler(SIGCHLD, saved_chld_);
    initialize_traps();
  }
  sig_handler_t saved_chld_ = SIG_DFL;
};

TEST_F(TrapTable, SettingIgnoringAndResettingKeepTheHandlerInStep) {
  set_signal(SIGUSR2, "echo x");
  EXPECT_TRUE(signal_is_trapped(SIGUSR2));
  // Command traps are installed through the common trap_handler; the command itself stays in the
  // table.
  EXPECT_EQ(get_signal_handler(SIGUSR2), &trap_handler);
  ignore_signal(SIGUSR2);
  EXPECT_TRUE(signal_is_ignored(SIGUSR2));
  EXPECT_EQ(get_signal_handler(SIGUSR2), SIG_IGN);
  restore_default_signal(SIGUSR2);
  EXPECT_FALSE(signal_is_trapped(SIGUSR2));
  EXPECT_FALSE(signal_is_ignored(SIGUSR2));
  EXPECT_EQ(get_signal_handler(SIGUSR2), SIG_DFL);
  EXPECT_EQ(trap_list[SIGUSR2].kind, TRAP_SLOT_NONE);
}

TEST_F(TrapTable, TheChildSignalTrapNeverChangesItsHandler) {
  // Taken before the trap is set, since the trap for SIGCHLD is kept in the table alone and the
  // installed handler has to survive both setting and removing it.
  sig_handler_t before = get_signal_handler(SIGCHLD);
  set_signal(SIGCHLD, "echo chld");
  EXPECT_TRUE(signal_is_trapped(SIGCHLD));
  EXPECT_EQ(get_signal_handler(SIGCHLD), before);
  restore_default_signal(SIGCHLD);
  EXPECT_FALSE(signal_is_trapped(SIGCHLD));
  EXPECT_EQ(get_signal_handler(SIGCHLD), before);
}

TEST_F(TrapTable, ASignalIgnoredBeforeTheFirstLookupCannotBeTrapped) {
  // SetUp has just cleared the table and nothing has looked the signal up since, so set_signal
  // finds it ignored and marks it so for good.
  set_signal_handler(SIGUSR2, SIG_IGN);
  set_signal(SIGUSR2, "echo x");
  EXPECT_TRUE(signal_is_hard_ignored(SIGUSR2));
  EXPECT_FALSE(signal_is_trapped(SIGUSR2));
  // Restoring must not enable the signal either: it goes back to being ignored, not to SIG_DFL.
  restore_default_signal(SIGUSR2);
  EXPECT_EQ(get_signal_handler(SIGUSR2), SIG_IGN);
}

TEST_F(TrapTable, TheHandlerOnlyCountsTheSignal) {
  set_signal(SIGUSR2, "echo x");
  // raise returns only after the handler has run, so the count can be read straight away. Two
  // arrivals give 2, and no command is run in between.
  raise(SIGUSR2);
  raise(SIGUSR2);
  EXPECT_EQ(signal_is_pending(SIGUSR2), 2);
  EXPECT_EQ(catch_flag, 1);
  EXPECT_EQ(trapped_signal_received, SIGUSR2);
  // A signal that arrives after its trap was removed is dropped.
  restore_default_signal(SIGUSR2);
  // Called directly because the signal now has its default action, and raising it would end the
  // process. The count staying at 2 shows that this arrival was not added.
  trap_handler(SIGUSR2);
  EXPECT_EQ(signal_is_pending(SIGUSR2), 2);
}

TEST_F(TrapTable, ChildrenKeepIgnoredSignalsAndDropTheRest) {
  // As an interactive shell: a script's EXIT trap would install the fatal-signal handlers in
  // this process for good.
  interactive_shell = 1;
  set_signal(SIGUSR2, "echo x");
  set_signal(TRAP_EXIT, "echo bye");
  // Drops the command traps as a child shell does: the handler returns to the default, yet the
  // text stays in the slot although it no longer counts as trapped.
  reset_signal_handlers();
  EXPECT_FALSE(signal_is_trapped(SIGUSR2));
  EXPECT_FALSE(signal_is_trapped(TRAP_EXIT));
  EXPECT_EQ(trap_list[SIGUSR2].command, "echo x");
  EXPECT_EQ(get_signal_handler(SIGUSR2), SIG_DFL);
  // A program run from there keeps the signals the shell ignores and no EXIT trap.
  ignore_signal(SIGUSR2);
  // Set again because the reset above removed it, so that its removal by restore_original_signals
  // can be seen.
  set_signal(TRAP_EXIT, "echo bye");
  restore_original_signals();
  EXPECT_EQ(get_signal_handler(SIGUSR2), SIG_IGN);
  EXPECT_EQ(trap_list[TRAP_EXIT].kind, TRAP_SLOT_NONE);
}

} // namespace
