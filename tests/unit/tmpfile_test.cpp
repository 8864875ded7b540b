// Temporary files: the directory chosen, names that differ, exclusive creation with mode
// 0600, and what happens when a name is already taken.
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "command.h"
#include "general.h"
#include "lib/sh/tmpfile.h"
#include "shell.h"
#include "store_fixture.h"
#include "temp_dir.h"
#include "variables.h"

namespace {

// Used as both user and group number by the children that give up superuser rights.
constexpr uid_t nobody = 65534;

// A file that cannot be opened reads as the empty string.
std::string contents(const std::string &path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TmpFile : public StoreTest {
protected:
  // The process number is one of the inputs to generated names, and AnExistingFileIsNeverOpened
  // needs to know it to predict them.
  void SetUp() override {
    StoreTest::SetUp();
    dollar_dollar_pid = getpid();
  }
  temp_dir t;
};

TEST_F(TmpFile, UsesTmpdirOnlyWhenItIsAWritableDirectory) {
  const std::string &sys = get_sys_tmpdir();
  EXPECT_TRUE(sys == "/var/tmp/" || sys == "/tmp" || sys == "/var/tmp" || sys == "/usr/tmp" ||
              sys == ".")
      << sys;
  // Comparing addresses shows that, with TMPDIR not set, the system directory itself is returned
  // and not a copy.
  EXPECT_EQ(&get_tmpdir(TMPF_USE_TMPDIR), &sys);

  bind_variable("TMPDIR", t.path(), 0);
  EXPECT_EQ(get_tmpdir(TMPF_USE_TMPDIR), t.path());
  // Without the flag TMPDIR is not consulted, even when it is usable.
  EXPECT_EQ(get_tmpdir(0), sys);
  bind_variable("TMPDIR", t / "missing", 0);
  EXPECT_EQ(get_tmpdir(TMPF_USE_TMPDIR), sys);
  bind_variable("TMPDIR", t.file("plain"), 0);
  EXPECT_EQ(get_tmpdir(TMPF_USE_TMPDIR), sys);
  // A writable directory, but named by more than 1024 characters.
  std::string slashes(1025 - t.path().size(), '/');
  // Repeated leading slashes still name the same directory, so only the length differs: this path
  // has 1025 characters and is refused, the next has 1024 and is accepted.
  bind_variable("TMPDIR", slashes + t.path(), 0);
  EXPECT_EQ(get_tmpdir(TMPF_USE_TMPDIR), sys);
  bind_variable("TMPDIR", slashes.substr(1) + t.path(), 0);
  EXPECT_EQ(get_tmpdir(TMPF_USE_TMPDIR), slashes.substr(1) + t.path());
}

// Run as an ordinary user: a directory of the superuser that others may not write is passed
// over.
int read_only_tmpdir_check(const temp_dir &t) {
  std::string ro = t.mkdirs("ro");
  chmod(ro.c_str(), 0555);
  // Permission bits do not stop the superuser, so its rights are dropped first. The group has to
  // go before the user, because setgid is no longer allowed after setuid. Status 100 marks a
  // failed preparation, not a failed check.
  if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0))
    return 100;
  bind_variable("TMPDIR", ro, 0);
  return get_tmpdir(TMPF_USE_TMPDIR) == get_sys_tmpdir() ? 0 : 1;
}

TEST_F(TmpFile, AReadOnlyTmpdirIsPassedOver) {
  // The child may run as another user, who needs to be able to pass through this directory.
  chmod(t.path().c_str(), 0755);
  // The check runs in a child process, so the changed user and the TMPDIR binding end with it. Its
  // return value becomes the exit status, and 0 means passed.
  EXPECT_EXIT(_exit(read_only_tmpdir_check(t)), testing::ExitedWithCode(0), "");
}

TEST_F(TmpFile, CreatesANewFileOfModeSixHundred) {
  bind_variable("TMPDIR", t.path(), 0);
  // With an empty umask the 0600 seen below has to come from the creation itself. The old mask is
  // put back before any assertion can leave the test.
  mode_t saved = umask(0);
  std::string name;
  int fd = sh_mktmpfd("sh-thd", TMPF_USE_TMPDIR | TMPF_RANDOM_NAME, &name);
  umask(saved);
  ASSERT_GE(fd, 0);
  const std::string prefix = t / "sh-thd-";
  EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
  EXPECT_TRUE(name.size() > prefix.size() &&
              name.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
      << name;
  struct stat sb;
  ASSERT_EQ(fstat(fd, &sb), 0);
  EXPECT_EQ(sb.st_mode & 07777, 0600u);
  EXPECT_EQ(sb.st_size, 0);
  // Without TMPF_READ_WRITE the descriptor is for writing only.
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_WRONLY);
  close(fd);

  // With no prefix given, the name starts with "shtmp".
  fd = sh_mktmpfd(std::nullopt, TMPF_USE_TMPDIR | TMPF_READ_WRITE, &name);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(name.rfind(t / "shtmp-", 0), 0u) << name;
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDWR);
  close(fd);

  // The umask may take bits away, never add them.
  saved = umask(077);
  fd = sh_mktmpfd("m", TMPF_USE_TMPDIR, &name);
  umask(saved);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fstat(fd, &sb), 0);
  EXPECT_EQ(sb.st_mode & 07777, 0600u);
  close(fd);
}

TEST_F(TmpFile, SuccessiveNamesDiffer) {
  bind_variable("TMPDIR", t.path(), 0);
  // Both ways of numbering are tried, with and without random numbers.
  for (int flags : {TMPF_USE_TMPDIR, TMPF_USE_TMPDIR | TMPF_RANDOM_NAME}) {
    std::set<std::string> names;
    for (int i = 0; i < 50; i++) {
      std::string name;
      int fd = sh_mktmpfd("x", flags, &name);
      ASSERT_GE(fd, 0);
      close(fd);
      EXPECT_TRUE(names.insert(name).second) << name;
      // This call only proposes a name. It goes into the same set, so names from the two functions
      // must not repeat each other either.
      std::optional<std::string> free_name = sh_mktmpname("x", flags);
      ASSERT_TRUE(free_name);
      EXPECT_TRUE(names.insert(*free_name).second) << *free_name;
      EXPECT_NE(access(free_name->c_str(), F_OK), 0) << "the name is not to be created";
    }
  }
}

// The number follows the last dash. Searching from the end matters because the directory or the
// prefix may contain dashes too.
std::uint64_t number_of(const std::string &name) {
  return std::stoull(name.substr(name.rfind('-') + 1));
}

// Without random numbers the next name follows from the last two, so a test can take it first:
// the file already there must be left alone and the next number used.
TEST_F(TmpFile, AnExistingFileIsNeverOpened) {
  bind_variable("TMPDIR", t.path(), 0);
  const std::uint64_t pid = static_cast<std::uint64_t>(dollar_dollar_pid);
  bool collided = false;
  // The clock, in whole seconds, is part of each number. If the second changes during an attempt,
  // the prediction is void and another attempt is made.
  for (int attempt = 0; attempt < 5 && !collided; attempt++) {
    std::time_t before = std::time(nullptr);
    std::uint64_t f1 = number_of(*sh_mktmpname("c", TMPF_USE_TMPDIR));
    std::uint64_t f2 = number_of(*sh_mktmpname("c", TMPF_USE_TMPDIR));
    const std::uint64_t now = static_cast<std::uint64_t>(before);
    // Each number is (previous << 1) ^ time ^ pid ^ counter. XOR undoes itself, so combining f2
    // with f1 << 1, the time and the pid leaves the counter that was used for f2.
    std::uint64_t counter = f2 ^ (f1 << 1) ^ now ^ pid;
    std::uint64_t f3 = (f2 << 1) ^ now ^ pid ^ (counter + 1);
    std::uint64_t f4 = (f3 << 1) ^ now ^ pid ^ (counter + 2);
    // Occupies the name that comes next, so that sh_mktmpfd has to meet it, give it up and go on
    // to f4.
    std::string taken = t.file("c-" + std::to_string(f3), "keep", 0644);
    std::string name;
    int fd = sh_mktmpfd("c", TMPF_USE_TMPDIR, &name);
    ASSERT_GE(fd, 0);
    close(fd);
    // The result is judged only when the whole attempt fell within one second.
    if (std::time(nullptr) != before)
      continue;
    collided = true;
    EXPECT_EQ(name, t / ("c-" + std::to_string(f4)));
    EXPECT_EQ(contents(taken), "keep");
  }
  EXPECT_TRUE(collided) << "the clock moved on during every attempt";
}

TEST_F(TmpFile, StreamsOpenInTheRequestedMode) {
  bind_variable("TMPDIR", t.path(), 0);
  std::string name;
  std::FILE *fp = sh_mktmpfp("yosk-fc", TMPF_USE_TMPDIR | TMPF_READ_WRITE, &name);
  ASSERT_NE(fp, nullptr);
  std::fputs("echo hi\n", fp);
  // A stream open for both needs repositioning between writing and reading.
  std::rewind(fp);
  char line[16] = {};
  ASSERT_NE(std::fgets(line, sizeof line, fp), nullptr);
  EXPECT_STREQ(line, "echo hi\n");
  std::fclose(fp);
  EXPECT_EQ(contents(name), "echo hi\n");
}

// Each check has its own return value, so the exit status tells which one failed, and 100 means
// the preparation did.
int failures_check(const temp_dir &t) {
  // Written into but not searchable: no name can be looked up there, and no file made.
  std::string blind = t.mkdirs("blind");
  // The directory is handed over while the process still has the right to do so, then the group
  // and the user are dropped in that order.
  if (geteuid() == 0 &&
      (chown(blind.c_str(), nobody, nobody) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
    return 100;
  // Write permission alone satisfies get_tmpdir, but without search permission every lookup inside
  // fails with EACCES.
  chmod(blind.c_str(), 0200);
  bind_variable("TMPDIR", blind, 0);
  if (get_tmpdir(TMPF_USE_TMPDIR) != blind)
    return 1;
  // Cleared so that the EACCES seen next can only come from the call being checked.
  errno = 0;
  if (sh_mktmpname("n", TMPF_USE_TMPDIR) || errno != EACCES)
    return 2;
  std::string name;
  // The name that was tried is reported even though no file was made.
  if (sh_mktmpfd("n", TMPF_USE_TMPDIR, &name) != -1 || errno != EACCES ||
      name.rfind(blind + "/n-", 0) != 0)
    return 3;
  if (sh_mktmpfp("n", TMPF_USE_TMPDIR, &name) != nullptr)
    return 4;
  return 0;
}

TEST_F(TmpFile, FailuresReturnNoFile) {
  chmod(t.path().c_str(), 0755);
  EXPECT_EXIT(_exit(failures_check(t)), testing::ExitedWithCode(0), "");
}

} // namespace
