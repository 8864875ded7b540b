// The terminal-mode services on a pseudo-terminal standing in for standard input and output,
// and the window size passed to LINES and COLUMNS.
#include <gtest/gtest.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "jobs.h"
#include "lib/sh/shtty.h"
#include "store_fixture.h"
#include "variables.h"

namespace {

// A pseudo-terminal on descriptors 0 and 1 for the test's length; the saved modes are dropped
// and the descriptors put back afterwards.
class TerminalTest : public StoreTest {
protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // Duplicates of the real descriptors must be taken before dup2, because dup2 closes whatever 0
    // and 1 named until then.
    saved0_ = dup(0);
    saved1_ = dup(1);
    dup2(slave_, 0);
    dup2(slave_, 1);
    saved_tty_ = shell_tty;
  }
  void TearDown() override {
    // Runs while 0 and 1 still name the pseudo-terminal, so that modes saved by a test are put
    // back there and not on the real input and output.
    ttrestore();
    dup2(saved0_, 0);
    dup2(saved1_, 1);
    close(saved0_);
    close(saved1_);
    close(slave_);
    close(master_);
    shell_tty = saved_tty_;
  }
  struct termios modes_of(int fd) {
    struct termios t {};
    tcgetattr(fd, &t);
    return t;
  }

  int master_ = -1, slave_ = -1, saved0_ = -1, saved1_ = -1, saved_tty_ = -1;
};

TEST_F(TerminalTest, NothingSavedMeansNoChange) {
  // With no save made there is no record to edit, so both mode changes report -1 and leave the
  // terminal's local flags as they were.
  struct termios before = modes_of(0);
  EXPECT_EQ(ttattr(0), nullptr);
  EXPECT_EQ(ttonechar(), -1);
  EXPECT_EQ(ttcbreak(), -1);
  EXPECT_EQ(modes_of(0).c_lflag, before.c_lflag);
}

TEST_F(TerminalTest, ModesComeBackFromTheFirstSave) {
  struct termios before = modes_of(0);
  ttsave();
  ASSERT_NE(ttattr(0), nullptr);
  EXPECT_EQ(ttattr(2), nullptr);
  ASSERT_EQ(ttcbreak(), 0);
  struct termios changed = modes_of(0);
  EXPECT_EQ(changed.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(changed.c_cc[VMIN], 1);
  // A second save after the modes have changed must not replace the first record. If it did,
  // ttrestore would bring back the modes without ICANON and ECHO, and the comparison with the
  // starting flags would fail.
  ttsave();
  ttrestore();
  EXPECT_EQ(modes_of(0).c_lflag, before.c_lflag);
  EXPECT_EQ(ttattr(0), nullptr);
}

TEST_F(TerminalTest, EditsOfARecord) {
  struct termios t = modes_of(0);
  tt_setonechar(&t);
  EXPECT_EQ(t.c_lflag & ICANON, 0u);
  EXPECT_NE(t.c_lflag & ISIG, 0u);
  EXPECT_NE(t.c_iflag & ICRNL, 0u);
  EXPECT_NE(t.c_oflag & ONLCR, 0u);
  EXPECT_NE(t.c_lflag & ECHO, 0u);
  tt_setnoecho(&t);
  EXPECT_EQ(t.c_lflag & (ECHO | ECHOK | ECHONL), 0u);
  // Seven bits with parity are set first, so that tt_seteightbit has both the size field and the
  // parity flag to change.
  t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB;
  tt_seteightbit(&t);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & PARENB, 0u);
  ASSERT_EQ(ttfd_noecho(slave_, &t), 0);
  EXPECT_EQ(modes_of(slave_).c_lflag & ECHO, 0u);
}

TEST_F(TerminalTest, WindowSizeReachesLinesAndColumns) {
  shell_tty = slave_;
  // The first two fields are rows and columns. A size of 40 rows and 0 columns is refused as a
  // whole: rows keeps its -1 and LINES stays unset, although the row count alone would be usable.
  // Both ends of a pseudo-terminal share one size, so setting it on the master shows on the slave.
  struct winsize ws = {40, 0, 0, 0};
  ioctl(master_, TIOCSWINSZ, &ws);
  int rows = -1, cols = -1;
  get_new_window_size(0, &rows, &cols);
  EXPECT_EQ(rows, -1);
  EXPECT_EQ(get_string_value("LINES"), nullptr);

  ws = {40, 120, 0, 0};
  ioctl(master_, TIOCSWINSZ, &ws);
  get_new_window_size(0, &rows, &cols);
  EXPECT_EQ(rows, 40);
  EXPECT_EQ(cols, 120);
  ASSERT_NE(get_string_value("LINES"), nullptr);
  EXPECT_EQ(*get_string_value("LINES"), "40");
  EXPECT_EQ(*get_string_value("COLUMNS"), "120");
  // Both result pointers may be null when the caller wants only the variables brought up to date.
  get_new_window_size(0, nullptr, nullptr);
}

} // namespace
