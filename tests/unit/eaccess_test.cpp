// File access tests against the effective ids, descriptor names as files, and the status of
// maildir mailboxes.
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lib/sh/eaccess.h"
#include "lib/sh/mailstat.h"
#include "temp_dir.h"

namespace {

constexpr uid_t nobody = 65534;

TEST(EAccess, DescriptorNames) {
  const std::pair<const char *, int> cases[] = {
      {"/dev/fd/0", 1},   {"/dev/fd/", 1},    {"/dev/fd/x", 1},   {"/dev/stdin", 1},
      {"/dev/stdout", 1}, {"/dev/stderr", 1}, {"/dev/stdinx", 0}, {"/dev/std", 0},
      {"/dev/fd", 0},     {"/dev/null", 0},   {"dev/fd/0", 0},    {"", 0},
  };
  for (const auto &[path, is] : cases)
    EXPECT_EQ(path_is_devfd(path), is) << path;
}

TEST(EAccess, StatOfTheEmptyPathFails) {
  struct stat sb;
  errno = 0;
  EXPECT_EQ(sh_stat("", &sb), -1);
  EXPECT_EQ(errno, ENOENT);
  temp_dir t;
  EXPECT_EQ(sh_stat(t.file("f", "abc"), &sb), 0);
  EXPECT_EQ(sb.st_size, 3);
}

TEST(EAccess, SuperuserExecutesOnlyWhatSomeoneMay) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs the superuser";
  temp_dir t;
  std::string plain = t.file("plain", "", 0644), owner_x = t.file("owner_x", "", 0744),
              other_x = t.file("other_x", "", 0601), none = t.file("none", "", 0000);
  errno = 0;
  EXPECT_EQ(sh_eaccess(plain, X_OK), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(sh_eaccess(owner_x, X_OK), 0);
  EXPECT_EQ(sh_eaccess(other_x, X_OK), 0);
  EXPECT_EQ(sh_eaccess(none, R_OK | W_OK), 0);
  EXPECT_EQ(sh_stataccess(none, R_OK | W_OK), 0);
  EXPECT_EQ(sh_stataccess(plain, X_OK), -1);
  EXPECT_EQ(sh_stataccess(other_x, X_OK), 0);
}

// Checks run as an ordinary user, in a child so that the test process keeps its ids; the exit
// status names the first check that failed.
// Under the superuser, files of another owner test the group and other permission classes.
int ordinary_user_checks(const temp_dir &t) {
  const bool foreign = geteuid() == 0;
  std::string others = t.file("others", "x", 0604), group = t.file("group", "x", 0640);
  if (foreign && (setgid(nobody) != 0 || setuid(nobody) != 0))
    return 100;
  std::string ro = t.file("ro", "x", 0400), wo = t.file("wo", "x", 0200);
  int n = 0;
  auto check = [&](bool ok) { return ++n, ok; };
  if (!check(sh_eaccess(ro, R_OK) == 0))
    return n;
  if (!check(sh_eaccess(ro, W_OK) == -1 && errno == EACCES))
    return n;
  // Every bit asked for must be granted, not just one of them.
  if (!check(sh_stataccess(ro, R_OK | W_OK) == -1 && errno == EACCES))
    return n;
  if (!check(sh_eaccess(ro, F_OK) == 0 && sh_stataccess(ro, F_OK) == 0))
    return n;
  if (!check(sh_eaccess(t / "missing", F_OK) == -1 && errno == ENOENT))
    return n;
  if (foreign && !check(sh_stataccess(others, R_OK) == 0))
    return n;
  if (foreign && !check(sh_stataccess(group, R_OK) == -1 && errno == EACCES))
    return n;
  // A descriptor name is judged by the status of the file it is open on.
  int fd = open(wo.c_str(), O_WRONLY);
  if (!check(fd >= 0))
    return n;
  std::string name = "/dev/fd/" + std::to_string(fd);
  if (!check(sh_eaccess(name, W_OK) == 0))
    return n;
  if (!check(sh_eaccess(name, R_OK) == -1 && errno == EACCES))
    return n;
  close(fd);
  if (!check(sh_eaccess(name, F_OK) == -1))
    return n;
  return 0;
}

TEST(EAccessDeathTest, OrdinaryUserNeedsEveryRequestedBit) {
  temp_dir t;
  chmod(t.path().c_str(), 0777);
  EXPECT_EXIT(_exit(ordinary_user_checks(t)), testing::ExitedWithCode(0), "");
}

// A set-user-id shell: the real user may not read a file that the effective user may.
int exchanged_id_checks(const std::string &secret) {
  int n = 0;
  auto check = [&](bool ok) { return ++n, ok; };
  if (!check(setreuid(nobody, 0) == 0))
    return n;
  if (!check(access(secret.c_str(), R_OK) == -1))
    return n;
  if (!check(sh_eaccess(secret, R_OK) == 0))
    return n;
  if (!check(getuid() == nobody && geteuid() == 0))
    return n;
  // And the other way round: a real superuser running with an ordinary effective id.
  if (!check(setreuid(0, nobody) == 0))
    return n;
  if (!check(sh_eaccess(secret, R_OK) == -1 && errno == EACCES))
    return n;
  if (!check(getuid() == 0 && geteuid() == nobody))
    return n;
  return 0;
}

TEST(EAccessDeathTest, DifferingIdsAreJudgedByTheEffectiveOne) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs the superuser to set ids";
  temp_dir t;
  chmod(t.path().c_str(), 0755);
  std::string secret = t.file("secret", "x", 0600);
  EXPECT_EXIT(_exit(exchanged_id_checks(secret)), testing::ExitedWithCode(0), "");
}

void set_times(const std::string &path, time_t atime, time_t mtime) {
  struct timespec ts[2] = {{atime, 0}, {mtime, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0) << path;
}

class MailStat : public testing::Test {
protected:
  // A maildir with two messages in new/, one in cur/ and a hidden file that is not mail.
  std::string make_maildir(const std::string &name) {
    std::string box = t.mkdirs(name);
    t.mkdirs(name + "/tmp");
    t.mkdirs(name + "/cur");
    t.mkdirs(name + "/new");
    set_times(t.file(name + "/new/1", "abc"), 1000, 1000);
    set_times(t.file(name + "/new/2", "abcde"), 1500, 1200);
    set_times(t.file(name + "/cur/3", "abcdefg"), 900, 900);
    t.file(name + "/cur/.hidden", std::string(100, 'x'));
    set_new(box, 1'700'000'000);
    return box;
  }
  // Gives new/ a known modification time. Its access time is set ahead of every other time
  // of the directory, so that reading new/ does not move it (relatime) and a second look
  // sees new/ unchanged.
  void set_new(const std::string &box, time_t mtime) {
    set_times(box + "/new", std::time(nullptr) + 3600, mtime);
  }
  temp_dir t;
};

TEST_F(MailStat, PlainFilesAndIncompleteMaildirsAreStatted) {
  struct stat sb;
  std::string f = t.file("mbox", "From x\n");
  EXPECT_EQ(mailstat(f, &sb), 0);
  EXPECT_TRUE(S_ISREG(sb.st_mode));
  EXPECT_EQ(sb.st_size, 7);
  t.mkdirs("half/cur");
  t.mkdirs("half/new");
  EXPECT_EQ(mailstat(t / "half", &sb), 0);
  EXPECT_TRUE(S_ISDIR(sb.st_mode));
  errno = 0;
  EXPECT_EQ(mailstat(t / "missing", &sb), -1);
  EXPECT_EQ(errno, ENOENT);
  std::string longpath(2044, '/');
  EXPECT_EQ(mailstat(longpath + t.path(), &sb), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST_F(MailStat, AMaildirIsOneFileOfAllItsMessages) {
  std::string box = make_maildir("Maildir");
  struct stat sb;
  ASSERT_EQ(mailstat(box, &sb), 0);
  EXPECT_TRUE(S_ISREG(sb.st_mode));
  EXPECT_EQ(sb.st_size, 15);
  EXPECT_EQ(sb.st_blocks, 3);
  EXPECT_EQ(sb.st_nlink, 1u);
  EXPECT_EQ(sb.st_mtim.tv_sec, 1200);
  // Only a message read after it arrived has an access time worth reporting.
  EXPECT_EQ(sb.st_atim.tv_sec, 1500);
}

TEST_F(MailStat, AnUnchangedNewDirectoryIsNotReadAgain) {
  std::string box = make_maildir("Maildir");
  struct stat first, again, later;
  ASSERT_EQ(mailstat(box, &first), 0);
  t.file("Maildir/cur/4", "abcdefghij");
  ASSERT_EQ(mailstat(box, &again), 0);
  EXPECT_EQ(again.st_size, first.st_size);
  EXPECT_EQ(again.st_blocks, first.st_blocks);
  set_new(box, 1'700'000'100);
  ASSERT_EQ(mailstat(box, &later), 0);
  EXPECT_EQ(later.st_size, 25);
  EXPECT_EQ(later.st_blocks, 4);
}

TEST_F(MailStat, AnEmptyMaildirKeepsTheTimeOfNew) {
  std::string box = t.mkdirs("empty");
  t.mkdirs("empty/tmp");
  t.mkdirs("empty/cur");
  t.mkdirs("empty/new");
  set_new(box, 1'600'000'000);
  struct stat sb;
  ASSERT_EQ(mailstat(box, &sb), 0);
  EXPECT_TRUE(S_ISREG(sb.st_mode));
  EXPECT_EQ(sb.st_size, 0);
  EXPECT_EQ(sb.st_blocks, 0);
  EXPECT_EQ(sb.st_atim.tv_sec, 0);
  EXPECT_EQ(sb.st_mtim.tv_sec, 1'600'000'000);
}

} // namespace
