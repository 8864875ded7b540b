// Descriptor reading and writing: the three interruption policies, the read-ahead area and its
// give-back, whole-file copy and slurp, line reading and the input-waiting test.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "execute_cmd.h"
#include "lib/sh/input_avail.h"
#include "lib/sh/setlinebuf.h"
#include "lib/sh/zcatfd.h"
#include "lib/sh/zgetline.h"
#include "lib/sh/zmapfd.h"
#include "lib/sh/zread.h"
#include "lib/sh/zwrite.h"
#include "sig.h"

namespace {

// A temporary file holding `contents`, opened for reading at offset 0.
class temp_file {
public:
  explicit temp_file(const std::string &contents) {
    char name[] = "/tmp/zread_testXXXXXX";
    fd_ = mkstemp(name);
    EXPECT_GE(fd_, 0);
    // The open descriptor keeps the file alive after its name is gone, so nothing stays in /tmp
    // even if a test dies midway.
    unlink(name);
    EXPECT_EQ(write(fd_, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    // Writing left the offset at the end; without this every test would see end of file at once.
    lseek(fd_, 0, SEEK_SET);
  }
  ~temp_file() { close(fd_); }
  temp_file(const temp_file &) = delete;
  temp_file &operator=(const temp_file &) = delete;
  int fd() const { return fd_; }
  // Asks the kernel, so it shows how far the descriptor has really been read, including bytes that
  // were buffered but not yet handed out.
  off_t offset() const { return lseek(fd_, 0, SEEK_CUR); }

private:
  int fd_;
};

class pipe_pair {
public:
  pipe_pair() { EXPECT_EQ(pipe(fds_), 0); }
  ~pipe_pair() {
    close_write();
    close(fds_[0]);
  }
  pipe_pair(const pipe_pair &) = delete;
  pipe_pair &operator=(const pipe_pair &) = delete;
  int rd() const { return fds_[0]; }
  int wr() const { return fds_[1]; }
  // Writes with no reader running, so `s` must fit in the pipe or the test blocks here.
  void put(const std::string &s) {
    EXPECT_EQ(write(fds_[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  void close_write() {
    if (fds_[1] >= 0)
      close(fds_[1]);
    // Marks the end as closed, so that the destructor does not close the same number again after
    // it may have been reused.
    fds_[1] = -1;
  }

private:
  int fds_[2];
};

// Byte i is 'a' + i % 26, so byte 26 is 'a' again. Since 128 % 26 is 24, data misplaced by one
// 128-byte block does not match.
std::string pattern_bytes(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; i++)
    s += static_cast<char>('a' + i % 26);
  return s;
}

// The read-ahead area lives outside the fixture and outlasts each test's descriptor, so it is
// emptied on both sides of a test to keep leftover bytes out of the next one.
class ZreadcTest : public ::testing::Test {
protected:
  void SetUp() override { zreset(); }
  void TearDown() override { zreset(); }
};

TEST_F(ZreadcTest, EmptyDescriptorGivesEndOfFile) {
  temp_file f("");
  char c = 'x';
  EXPECT_EQ(zreadc(f.fd(), &c), 0);
  EXPECT_EQ(c, 'x');
  // Nothing was buffered: a new descriptor reads from its own start.
  temp_file g("q");
  EXPECT_EQ(zreadc(g.fd(), &c), 1);
  EXPECT_EQ(c, 'q');
}

// With 200 bytes, the first call moves the offset to 128 and the next 127 are served from memory.
// Call 129 refills with the remaining 72 bytes, giving offset 200.
TEST_F(ZreadcTest, RefillsInBlocksOf128) {
  std::string data = pattern_bytes(200);
  temp_file f(data);
  std::string got;
  char c;
  ASSERT_EQ(zreadc(f.fd(), &c), 1);
  got += c;
  EXPECT_EQ(f.offset(), 128);
  while (got.size() < 128) {
    ASSERT_EQ(zreadc(f.fd(), &c), 1);
    got += c;
  }
  EXPECT_EQ(f.offset(), 128);
  ASSERT_EQ(zreadc(f.fd(), &c), 1);
  got += c;
  EXPECT_EQ(f.offset(), 200);
  while (zreadc(f.fd(), &c) == 1)
    got += c;
  EXPECT_EQ(got, data);
  EXPECT_EQ(zreadc(f.fd(), &c), 0);
}

// A null pointer fills the area without consuming anything: all 3 bytes leave the file, yet the
// next call still returns 'x'.
TEST_F(ZreadcTest, NullOutPointerOnlyFills) {
  temp_file f("xyz");
  EXPECT_EQ(zreadc(f.fd(), nullptr), 1);
  EXPECT_EQ(f.offset(), 3);
  char c;
  EXPECT_EQ(zreadc(f.fd(), &c), 1);
  EXPECT_EQ(c, 'x');
}

TEST_F(ZreadcTest, SyncGivesUnreadBytesBackToAFile) {
  std::string data = pattern_bytes(300);
  temp_file f(data);
  char c;
  for (int i = 0; i < 10; i++)
    ASSERT_EQ(zreadc(f.fd(), &c), 1);
  EXPECT_EQ(f.offset(), 128);
  zsyncfd(f.fd());
  EXPECT_EQ(f.offset(), 10); // moved back by the 118 unread bytes
  char buf[5];
  // A plain read bypasses the read-ahead area, so it finds byte 10 only because the sync moved the
  // real offset. It then leaves the offset at 15, which a second sync must not change.
  ASSERT_EQ(read(f.fd(), buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), data.substr(10, 5));
  zsyncfd(f.fd()); // nothing left to give back
  EXPECT_EQ(f.offset(), 15);
}

// A pipe cannot seek, so unread bytes cannot be given back; dropping them from the area would lose
// "ello".
TEST_F(ZreadcTest, SyncOnAPipeKeepsTheBytes) {
  pipe_pair p;
  p.put("hello");
  p.close_write();
  char c;
  ASSERT_EQ(zreadc(p.rd(), &c), 1);
  zsyncfd(p.rd());
  std::string rest;
  while (zreadc(p.rd(), &c) == 1)
    rest += c;
  EXPECT_EQ(rest, "ello");
}

// The count caps one refill, not the result, which is a single character. A count of 1 advances
// the file byte by byte, while 1000 is still held to the 128-byte block.
TEST_F(ZreadcTest, ZreadnLimitsEachRefill) {
  temp_file f("abc");
  char c;
  ASSERT_EQ(zreadn(f.fd(), &c, 1), 1);
  EXPECT_EQ(c, 'a');
  EXPECT_EQ(f.offset(), 1);
  ASSERT_EQ(zreadn(f.fd(), &c, 1), 1);
  EXPECT_EQ(f.offset(), 2);
  zreset();
  temp_file g(pattern_bytes(300));
  ASSERT_EQ(zreadn(g.fd(), &c, 1000), 1);
  EXPECT_EQ(g.offset(), 128);
}

TEST_F(ZreadcTest, ErrorsAreReported) {
  char c;
  EXPECT_EQ(zreadc(-1, &c), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(zreadcintr(-1, &c), -1);
}

// Interrupts a blocked read with SIGUSR1 (installed without SA_RESTART) until stopped.
class InterruptTest : public ::testing::Test {
protected:
  static void on_signal(int) { signals++; }
  static inline std::atomic<int> signals{0};

  void SetUp() override {
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGUSR1, &sa, &old_);
    // The counter is static because the handler has no fixture object to reach, so it carries over
    // between tests unless cleared.
    signals = 0;
  }
  void TearDown() override {
    // The sender must be joined before the old action returns; a late SIGUSR1 under the default
    // action would kill the process.
    stop();
    sigaction(SIGUSR1, &old_, nullptr);
  }
  // Signals the calling thread every millisecond; after `limit` signals, writes `data` to
  // `fd` (when fd >= 0) and stops.
  void start(int limit, int fd, std::string data) {
    // Taken here because inside the lambda it would name the sender thread instead of the one
    // blocked in the read.
    pthread_t target = pthread_self();
    running_ = true;
    sender_ = std::thread([this, target, limit, fd, data] {
      // `signals` is raised by the handler, so the limit counts signals handled, not sent. The
      // write below follows however the loop ends, including through stop().
      while (running_ && signals < limit) {
        pthread_kill(target, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (fd >= 0) {
        EXPECT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
      }
    });
  }
  void stop() {
    running_ = false;
    if (sender_.joinable())
      sender_.join();
  }
  // The signal also records an interrupt, as the shell's SIGINT handler does.
  static void record_interrupts() {
    struct sigaction sa = {};
    sa.sa_handler = [](int) {
      signals++;
      interrupt_state = 1;
    };
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, nullptr);
  }

private:
  struct sigaction old_ = {};
  std::atomic<bool> running_{false};
  std::thread sender_;
};

// The data is written only after five signals have been handled, so a result of 4 means the read
// outlasted the interruptions.
TEST_F(InterruptTest, ZreadRetriesUntilDataArrives) {
  pipe_pair p;
  start(5, p.wr(), "data");
  char buf[16];
  ssize_t n = zread(p.rd(), buf, sizeof buf);
  stop();
  ASSERT_EQ(n, 4);
  EXPECT_EQ(std::string(buf, 4), "data");
  EXPECT_GE(signals.load(), 5);
}

TEST_F(InterruptTest, ZreadActsOnARecordedInterruptBeforeRetrying) {
  pipe_pair p;
  record_interrupts();
  int saved_status = last_command_exit_value;
  start(1000, -1, "");
  char buf[16];
  // Stays -1 if nothing is thrown, which makes the check on `code` fail.
  int code = -1;
  try {
    zread(p.rd(), buf, sizeof buf);
  } catch (const top_level_unwind &e) {
    code = e.code;
  }
  stop();
  // The sender may have recorded another interrupt after the jump.
  interrupt_state = 0;
  EXPECT_EQ(code, TL_EXIT_SHELL);
  EXPECT_EQ(last_command_exit_value, 128 + SIGINT);
  last_command_exit_value = saved_status;
}

TEST_F(InterruptTest, ZwriteActsOnARecordedInterruptBeforeRetrying) {
  // More than the pipe holds and no reader, so the write blocks until a signal interrupts it.
  std::string data = pattern_bytes(1 << 20);
  pipe_pair p;
  record_interrupts();
  std::atomic<bool> done{false};
  // Should the write go on past the interrupts, this reader lets it finish, so that the test
  // fails instead of hanging.
  std::thread drain([&] {
    while (!done && signals < 1000)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    char buf[65536];
    for (std::size_t got = 0; !done && got < data.size();) {
      ssize_t n = read(p.rd(), buf, sizeof buf);
      if (n <= 0)
        break;
      got += static_cast<std::size_t>(n);
    }
  });
  start(1000, -1, "");
  int code = -1;
  try {
    zwrite(p.wr(), data.data(), data.size());
  } catch (const top_level_unwind &e) {
    code = e.code;
  }
  stop();
  // Set before the join so that the drain thread leaves its loops; closing the write end then
  // gives end of file to a read it may be blocked in.
  done = true;
  p.close_write();
  drain.join();
  interrupt_state = 0;
  EXPECT_EQ(code, TL_EXIT_SHELL);
  EXPECT_EQ(last_command_exit_value, 128 + SIGINT);
}

TEST_F(InterruptTest, ZreadretryGivesUpOnTheThirdInterruption) {
  pipe_pair p;
  start(1000, -1, "");
  char buf[16];
  errno = 0;
  ssize_t n = zreadretry(p.rd(), buf, sizeof buf);
  // Both values are copied before stop(), since joining may change errno and the count keeps
  // rising until the sender ends.
  int saved = errno;
  int seen = signals.load();
  stop();
  EXPECT_EQ(n, -1);
  EXPECT_EQ(saved, EINTR);
  EXPECT_GE(seen, 3);
}

TEST_F(InterruptTest, ZreadintrAndZreadcintrReturnAtTheFirstInterruption) {
  pipe_pair p;
  start(1000, -1, "");
  char buf[16];
  ssize_t n = zreadintr(p.rd(), buf, sizeof buf);
  int saved = errno;
  EXPECT_EQ(n, -1);
  EXPECT_EQ(saved, EINTR);
  zreset();
  char c;
  EXPECT_EQ(zreadcintr(p.rd(), &c), -1);
  EXPECT_EQ(errno, EINTR);
  stop();
}

// The result is the line's length less one, newline included: "ab\n" gives 2, "\n" gives 0 and the
// unterminated "last" gives 3. So 0 is an empty line, and only -1 means end of file.
TEST(ZgetlineTest, ReadsLinesBufferedAndUnbuffered) {
  for (int unbuffered : {0, 1}) {
    zreset();
    temp_file f("ab\n\nlast");
    std::string line = "old contents";
    EXPECT_EQ(zgetline(f.fd(), line, unbuffered), 2);
    EXPECT_EQ(line, "ab\n");
    // Unbuffered reading must stop right after the first newline, at offset 3. Buffered reading
    // may run ahead, so its offset is not checked.
    if (unbuffered) {
      EXPECT_EQ(f.offset(), 3);
    }
    EXPECT_EQ(zgetline(f.fd(), line, unbuffered), 0);
    EXPECT_EQ(line, "\n");
    EXPECT_EQ(zgetline(f.fd(), line, unbuffered), 3);
    EXPECT_EQ(line, "last");
    EXPECT_EQ(zgetline(f.fd(), line, unbuffered), -1);
    EXPECT_EQ(line, "");
  }
  zreset();
  std::string big = pattern_bytes(5000) + "\n";
  temp_file f(big);
  std::string line;
  EXPECT_EQ(zgetline(f.fd(), line, 0), 5000);
  EXPECT_EQ(line, big);
  zreset();
}

TEST(ZmapfdTest, SlurpsWholeDescriptors) {
  temp_file empty("");
  std::string text = "stale";
  EXPECT_EQ(zmapfd(empty.fd(), &text, "empty"), 0);
  EXPECT_EQ(text, "");

  std::string data = pattern_bytes(1000);
  // A null byte in the middle shows that the length is counted, not taken from the first
  // terminator.
  data[500] = '\0';
  temp_file f(data);
  EXPECT_EQ(zmapfd(f.fd(), &text, "f"), 1000);
  EXPECT_EQ(text, data);

  temp_file g("abc");
  EXPECT_EQ(zmapfd(g.fd(), nullptr, "g"), 3);

  text = "stale";
  EXPECT_EQ(zmapfd(-1, &text, "bad"), -1);
  EXPECT_EQ(text, "");
}

TEST(ZcatfdTest, CopiesToEndOfFile) {
  std::string data = pattern_bytes(1000);
  temp_file in(data);
  pipe_pair p;
  // Nothing reads the pipe until the copy returns, so the 1000 bytes have to fit in it.
  EXPECT_EQ(zcatfd(in.fd(), p.wr(), "in"), 0);
  p.close_write();
  std::string out;
  EXPECT_EQ(zmapfd(p.rd(), &out, "pipe"), 1000);
  EXPECT_EQ(out, data);
  EXPECT_EQ(zcatfd(-1, p.wr(), "bad"), -1);
  temp_file in2("x");
  EXPECT_EQ(zcatfd(in2.fd(), -1, "in2"), -1);
}

TEST(ZwriteTest, WritesEverythingThroughPartialWrites) {
  // More than a pipe holds, so the writer must loop while a reader drains it.
  std::string data = pattern_bytes(300000);
  pipe_pair p;
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(p.rd(), buf, sizeof buf)) > 0)
      got.append(buf, static_cast<std::size_t>(n));
  });
  EXPECT_EQ(zwrite(p.wr(), data.data(), data.size()), static_cast<ssize_t>(data.size()));
  // The reader stops only at end of file, which needs the write end closed; joining first would
  // wait forever.
  p.close_write();
  reader.join();
  EXPECT_EQ(got, data);
  EXPECT_EQ(zwrite(-1, "x", 1), -1);
  // Zero bytes succeed even on the read end, where writing any data would fail.
  EXPECT_EQ(zwrite(p.rd(), "", 0), 0);
}

TEST(InputAvailTest, ReportsWaitingInput) {
  EXPECT_EQ(input_avail(-1), -1);
  pipe_pair p;
  EXPECT_EQ(input_avail(p.rd()), 0);
  p.put("x");
  EXPECT_EQ(input_avail(p.rd()), 1);

  struct rlimit rl;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
  // Descriptor 1500 can exist only if the process limit lies above it, so this part is skipped
  // under lower limits.
  if (rl.rlim_cur > 2000) {
    // Beyond what a select set can describe.
    ASSERT_EQ(dup2(p.rd(), 1500), 1500);
    EXPECT_EQ(input_avail(1500), 1);
    close(1500);
  }
}

TEST(SetlinebufTest, FlushesAtEachNewline) {
  pipe_pair p;
  // The stream gets its own duplicate because fclose closes it, while `p` still owns the original.
  // Both must be closed before zmapfd can see end of file.
  FILE *stream = fdopen(dup(p.wr()), "w");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(sh_setlinebuf(stream), 0);
  std::fputs("partial", stream);
  EXPECT_EQ(input_avail(p.rd()), 0);
  std::fputs(" line\n", stream);
  EXPECT_EQ(input_avail(p.rd()), 1);
  std::fclose(stream);
  p.close_write();
  std::string out;
  zmapfd(p.rd(), &out, "pipe");
  EXPECT_EQ(out, "partial line\n");
}

} // namespace
