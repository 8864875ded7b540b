// Signal names and their decoding: the contract kill and trap build on.
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "trap.h"

namespace {

struct decode_case {
  const char *text;
  int flags;
  int expected;
};

constexpr int BOTH = DSIG_ANY_CASE | DSIG_SIG_PREFIX;

class DecodeSignal : public testing::TestWithParam<decode_case> {};

TEST_P(DecodeSignal, GivesTheSlotNumber) {
  const decode_case &c = GetParam();
  EXPECT_EQ(decode_signal(c.text, c.flags), c.expected) << c.text << " flags " << c.flags;
}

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
  EXPECT_STREQ(signal_name(BASE_NSIG), "invalid signal number");
  for (int n = 0; n < BASE_NSIG; n++)
    EXPECT_EQ(decode_signal(signal_name(n), DSIG_SIG_PREFIX), n) << signal_name(n);
}

} // namespace
