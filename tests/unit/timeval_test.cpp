// Time values: differences and sums, CPU share, rounding to milliseconds and printing,
// parsing of fractional seconds, and the one-shot alarm and short sleep.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/time.h>

#include <gtest/gtest.h>

#include "lib/sh/timeval.h"
#include "lib/sh/uconvert.h"
#include "lib/sh/ufuncs.h"

namespace {

// The microseconds are stored as given, without carrying, so that a table can also hold an
// unnormalised value such as tv(1, 1000000).
struct timeval tv(long sec, long usec) {
  struct timeval t;
  t.tv_sec = sec;
  t.tv_usec = usec;
  return t;
}

TEST(TimeVal, DifferenceBorrowsAndStopsAtZero) {
  // The result is t2 - t1. For 1.9 and 2.1 the microseconds give 100000 - 900000 = -800000, so one
  // second is borrowed, leaving 0 s and 200000. For 1.5 and 1.2 the borrow would take the seconds
  // below zero, and the result is 0.
  const struct {
    struct timeval t1, t2;
    long sec, usec;
  } cases[] = {
      {tv(1, 900000), tv(2, 100000), 0, 200000},
      {tv(1, 500000), tv(1, 200000), 0, 0},
      {tv(2, 100000), tv(1, 200000), -1, 100000},
      {tv(5, 0), tv(7, 999999), 2, 999999},
      {tv(0, 999999), tv(1, 0), 0, 1},
  };
  for (const auto &c : cases) {
    struct timeval out;
    // The return value is a reference to the caller's own result, so the addresses have to match.
    EXPECT_EQ(&difftimeval(out, c.t1, c.t2), &out);
    EXPECT_EQ(out.tv_sec, c.sec) << c.t1.tv_sec << "." << c.t1.tv_usec;
    EXPECT_EQ(out.tv_usec, c.usec) << c.t1.tv_sec << "." << c.t1.tv_usec;
  }
}

TEST(TimeVal, SumCarries) {
  struct timeval out;
  // 600000 + 500000 = 1100000, so one second carries: 1 + 2 + 1 = 4 s and 100000 µs remain.
  addtimeval(out, tv(1, 600000), tv(2, 500000));
  EXPECT_EQ(out.tv_sec, 4);
  EXPECT_EQ(out.tv_usec, 100000);
  addtimeval(out, tv(1, 400000), tv(2, 599999));
  // 999999 is the largest sum of microseconds that must not carry.
  EXPECT_EQ(out.tv_sec, 3);
  EXPECT_EQ(out.tv_usec, 999999);
}

TEST(TimeVal, CpuShareInHundredthsOfAPercent) {
  // The share is (user + sys) / real in units of 0.01%: 1 s of 2 s is 5000. One third is cut to
  // 3333, a zero real time gives 0 instead of a division by zero, and two busy processors may
  // exceed 10000. The last row checks that large times do not overflow while being scaled.
  const struct {
    struct timeval real, user, sys;
    int share;
  } cases[] = {
      {tv(2, 0), tv(1, 0), tv(0, 0), 5000},
      {tv(0, 0), tv(1, 0), tv(0, 0), 0},
      {tv(1, 0), tv(0, 600000), tv(0, 400000), 10000},
      {tv(0, 3), tv(0, 1), tv(0, 0), 3333},
      {tv(3, 0), tv(0, 500000), tv(0, 500000), 3333},
      {tv(0, 10000), tv(0, 20000), tv(0, 0), 20000},
      {tv(100000000, 0), tv(50000000, 0), tv(0, 0), 5000},
  };
  for (const auto &c : cases)
    EXPECT_EQ(timeval_to_cpu(c.real, c.user, c.sys), c.share)
        << c.real.tv_sec << "." << c.real.tv_usec;
}

TEST(TimeVal, RoundsToTheNearestMillisecond) {
  // Half a millisecond rounds up: 499 µs becomes 0 ms and 500 µs becomes 1 ms. 999500 µs rounds to
  // 1000 ms, which has to carry into the seconds. Minutes are not split into hours, so 3725 s
  // prints as 62m5.
  const struct {
    struct timeval t;
    std::time_t sec;
    int ms;
    const char *printed;
  } cases[] = {
      {tv(1, 999500), 2, 0, "0m2.000s"},
      {tv(1, 499), 1, 0, "0m1.000s"},
      {tv(1, 500), 1, 1, "0m1.001s"},
      {tv(61, 500000), 61, 500, "1m1.500s"},
      {tv(0, 0), 0, 0, "0m0.000s"},
      {tv(3599, 999499), 3599, 999, "59m59.999s"},
      {tv(3725, 42000), 3725, 42, "62m5.042s"},
      {tv(1, 1000000), 2, 0, "0m2.000s"},
  };
  for (const auto &c : cases) {
    std::time_t sec;
    int ms;
    timeval_to_secs(c.t, &sec, &ms);
    EXPECT_EQ(sec, c.sec) << c.printed;
    EXPECT_EQ(ms, c.ms) << c.printed;
    char *buf = nullptr;
    std::size_t len = 0;
    // buf and len are dependable only after the stream is closed, which is why they are read after
    // fclose. The buffer then belongs to the caller and has to be freed.
    std::FILE *fp = open_memstream(&buf, &len);
    ASSERT_NE(fp, nullptr);
    print_timeval(fp, c.t);
    std::fclose(fp);
    EXPECT_EQ(std::string(buf, len), c.printed);
    std::free(buf);
  }
}

TEST(UConvert, ParsesSignedSecondsWithAFraction) {
  // The sign goes to the seconds alone: "-2.25" gives -2 and 250000. Six fraction digits are kept
  // and the seventh rounds, so .1234567 becomes 123457.
  const struct {
    const char *text;
    int ok;
    long sec, usec;
  } cases[] = {
      {"1.5", 1, 1, 500000},
      {"-2.25", 1, -2, 250000},
      {"+3", 1, 3, 0},
      {".5", 1, 0, 500000},
      {"1.", 1, 1, 0},
      {"", 1, 0, 0},
      {"1.1234567", 1, 1, 123457},
      {"1.1234564", 1, 1, 123456},
      {"0.9999995", 1, 0, 1000000},
      {"1.123456x", 1, 1, 123456},
      {"1x", 0, 1, 0},
      {"1.2x", 0, 1, 2},
      {"-", 1, 0, 0},
      {"--1", 0, 0, 0},
      {" 1", 0, 0, 0},
      {"12345678901234567890", 0, 1234567890123456789, 0},
  };
  for (const auto &c : cases) {
    // Values no row expects, which shows that both results are written even when the text is
    // refused: "1x" still leaves 1 and 0.
    long sec = -99, usec = -99;
    EXPECT_EQ(uconvert(c.text, &sec, &usec), c.ok) << c.text;
    EXPECT_EQ(sec, c.sec) << c.text;
    EXPECT_EQ(usec, c.usec) << c.text;
  }
  // Either result pointer may be null when only the validity of the text matters.
  EXPECT_EQ(uconvert("2.5", nullptr, nullptr), 1);
}

// SIGALRM stays blocked while the timer is tested, so that it can be waited for instead of
// killing the test.
class Alarm : public testing::Test {
protected:
  void SetUp() override {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  // The order matters. The timer is cancelled first so that no new signal can come, then a pending
  // one is taken, and only then is the mask restored. Unblocking earlier would deliver a leftover
  // SIGALRM, whose default action ends the process.
  void TearDown() override {
    falarm(0, 0);
    // A zero timeout makes sigtimedwait poll, so the loop ends as soon as nothing is pending.
    struct timespec none = {0, 0};
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    while (sigtimedwait(&set, nullptr, &none) == SIGALRM)
      ;
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
  }
  sigset_t saved_;
};

TEST_F(Alarm, CancellingReportsTheSecondsLeft) {
  EXPECT_EQ(falarm(10, 0), 0u);
  // Slightly less than ten seconds remain by now, so 10 is reached only by rounding up.
  EXPECT_EQ(falarm(0, 0), 10u) << "a partial second counts as a whole one";
  EXPECT_EQ(falarm(0, 0), 0u);
  // Microseconds of a second or more carry into the seconds instead of failing.
  EXPECT_EQ(falarm(0, 2500000), 0u);
  // 2500000 µs was armed as 2.5 s, and what is left of it rounds up to 3.
  EXPECT_EQ(falarm(0, 0), 3u);
}

TEST_F(Alarm, FiresOnceAfterTheTime) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(falarm(0, 20000), 0u);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGALRM);
  // A generous limit, so that a timer that never fires fails the test instead of hanging it.
  struct timespec limit = {10, 0};
  EXPECT_EQ(sigtimedwait(&set, nullptr, &limit), SIGALRM);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  // One shot: nothing is left armed.
  EXPECT_EQ(falarm(0, 0), 0u);
}

TEST(FSleep, WaitsAtLeastTheTimeGiven) {
  auto start = std::chrono::steady_clock::now();
  // Only a lower bound is checked, since a busy system may wake the process late.
  EXPECT_EQ(fsleep(0, 15000), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
  EXPECT_EQ(fsleep(0, 0), 0);
}

} // namespace
