// Paths longer than the system takes in one call: the physical path of a directory nested
// deeper than PATH_MAX, reached through links at the top and the bottom, and opening it.
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lib/sh/pathphys.h"
#include "temp_dir.h"

namespace {

// Removes everything below the directory open at dirfd, through descriptors, so that depth
// does not matter; closes dirfd.
void remove_below(int dirfd) {
  DIR *d = fdopendir(dirfd);
  if (!d) {
    close(dirfd);
    return;
  }
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..")
      continue;
    if (unlinkat(dirfd, name.c_str(), 0) == 0)
      continue;
    int sub = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0)
      remove_below(sub);
    unlinkat(dirfd, name.c_str(), AT_REMOVEDIR);
  }
  closedir(d);
}

// real/<n>/<n>/... deeper than PATH_MAX, with top -> real and, at the bottom, back -> ../<n>
// (the bottom directory itself).
class DeepPhysPath : public testing::Test {
protected:
  void SetUp() override {
    int fd = open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(mkdirat(fd, "real", 0700), 0);
    ASSERT_EQ(symlinkat("real", fd, "top"), 0);
    physical = t / "real";
    logical = t / "top";
    for (int i = 0; physical.size() <= PATH_MAX + 200; i++) {
      int next = openat(fd, i == 0 ? "real" : name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      ASSERT_GE(next, 0);
      fd = next;
      ASSERT_EQ(mkdirat(fd, name.c_str(), 0700), 0);
      physical += "/" + name;
      logical += "/" + name;
    }
    int bottom = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(bottom, 0);
    EXPECT_EQ(symlinkat(("../" + name).c_str(), bottom, "back"), 0);
    close(bottom);
  }
  void TearDown() override {
    int fd = open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
      remove_below(fd);
  }
  const std::string name = std::string(200, 'd');
  std::string physical, logical;
  temp_dir t;
};

TEST_F(DeepPhysPath, ResolvesLinksAtAnyDepth) {
  ASSERT_GT(logical.size(), static_cast<std::size_t>(PATH_MAX));
  EXPECT_EQ(sh_physpath(logical, 0), std::optional<std::string>(physical));
  EXPECT_EQ(sh_physpath(logical + "/back", 0), std::optional<std::string>(physical));
  EXPECT_EQ(sh_physpath(logical + "/back/../" + name, 0), std::optional<std::string>(physical));
  EXPECT_EQ(sh_physpath(logical + "/..", 0),
            std::optional<std::string>(physical.substr(0, physical.size() - name.size() - 1)));
  errno = 0;
  EXPECT_EQ(sh_physpath(logical + "/missing/x", 0), std::nullopt);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(DeepPhysPath, OpensDirectoriesAtAnyDepth) {
  struct stat want {
  }, got{};
  int fd = open_directory_any_length(physical);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fstat(fd, &want), 0);
  close(fd);
  // A relative path through the link with a run of slashes longer than one piece, so that a
  // piece starts with a slash; the working directory is put back afterwards.
  std::string relative = logical.substr(t.path().size() + 1);
  relative.insert(relative.find('/'), std::string(PATH_MAX, '/'));
  const int cwd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(cwd, 0);
  ASSERT_EQ(chdir(t.path().c_str()), 0);
  fd = open_directory_any_length(relative);
  EXPECT_EQ(fchdir(cwd), 0);
  close(cwd);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fstat(fd, &got), 0);
  close(fd);
  EXPECT_EQ(got.st_ino, want.st_ino);
  EXPECT_EQ(got.st_dev, want.st_dev);
  errno = 0;
  EXPECT_EQ(open_directory_any_length(physical + "/missing"), -1);
  EXPECT_EQ(errno, ENOENT);
}

} // namespace
