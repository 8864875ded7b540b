// The remembered command locations: what a search remembers, and how a location found through
// the current directory follows a change of directory.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "findcmd.h"
#include "flags.h"
#include "hashcmd.h"
#include "temp_dir.h"
#include "variables.h"

namespace {

void make_program(const std::string &path) {
  std::ofstream(path) << "#!/bin/sh\n";
  chmod(path.c_str(), 0755);
}

// The test program's working directory, put back when the test ends.
class cwd_kept {
public:
  cwd_kept() : saved_(open(".", O_RDONLY)) {}
  ~cwd_kept() {
    if (saved_ >= 0) {
      EXPECT_EQ(fchdir(saved_), 0);
      close(saved_);
    }
  }

private:
  int saved_;
};

TEST(HashCmd, SearchRemembersAndPathAssignmentForgets) {
  temp_dir dir;
  make_program(dir.path() + "/prog");
  bind_variable("PATH", dir.path(), 0);
  EXPECT_EQ(search_for_command("prog", SFC_REMEMBER), dir.path() + "/prog");
  EXPECT_EQ(phash_search("prog"), dir.path() + "/prog");
  // A name with a slash is never remembered.
  EXPECT_EQ(search_for_command("./x/prog", SFC_REMEMBER), "./x/prog");
  EXPECT_EQ(phash_search("./x/prog"), std::nullopt);
  bind_variable("PATH", "/nonexistent", 0);
  stupidly_hack_special_variables("PATH");
  EXPECT_EQ(phash_search("prog"), std::nullopt);
  // With hashing off nothing is remembered.
  hashing_enabled = 0;
  phash_insert("other", "/bin/other", 0, 1);
  hashing_enabled = 1;
  EXPECT_EQ(phash_search("other"), std::nullopt);
  EXPECT_EQ(phash_remove("absent"), 1);
}

TEST(HashCmd, ALocationFoundAfterTheCurrentDirectoryFollowsCd) {
  temp_dir dir;
  cwd_kept kept;
  ASSERT_EQ(mkdir((dir.path() + "/bin").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir.path() + "/here").c_str(), 0755), 0);
  make_program(dir.path() + "/bin/prog");
  make_program(dir.path() + "/here/prog");
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  bind_variable("PATH", ".:" + dir.path() + "/bin", 0);
  EXPECT_EQ(search_for_command("prog", SFC_REMEMBER), dir.path() + "/bin/prog");
  EXPECT_EQ(phash_search("prog"), dir.path() + "/bin/prog");
  ASSERT_EQ(chdir("here"), 0);
  EXPECT_EQ(phash_search("prog"), "./prog");
}

TEST(FindCmd, FileStatusAndPathWalk) {
  temp_dir dir;
  std::string a = dir.path() + "/a", b = dir.path() + "/b";
  ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(b.c_str(), 0755), 0);
  std::ofstream(a + "/cmd") << "text\n";
  chmod((a + "/cmd").c_str(), 0644);
  EXPECT_EQ(file_status((a + "/cmd").c_str()) & (FS_EXISTS | FS_EXECUTABLE), FS_EXISTS);
  EXPECT_EQ(file_status(a.c_str()), FS_EXISTS | FS_DIRECTORY);
  EXPECT_EQ(file_status((dir.path() + "/none").c_str()), 0);
  bind_variable("PATH", a + ":" + b, 0);
  // Only a non-executable file: it is the answer, so that its exec reports the failure.
  EXPECT_EQ(find_user_command("cmd"), a + "/cmd");
  make_program(b + "/cmd");
  EXPECT_EQ(find_user_command("cmd"), b + "/cmd");
  // A directory of that name is passed over.
  ASSERT_EQ(mkdir((a + "/sub").c_str(), 0755), 0);
  EXPECT_EQ(find_user_command("sub"), std::nullopt);
  // Every match along PATH, in order.
  EXPECT_EQ(user_command_matches("cmd", FS_EXEC_ONLY, 0), b + "/cmd");
  EXPECT_EQ(user_command_matches("cmd", FS_EXEC_ONLY, 1), std::nullopt);
  int index = 0;
  EXPECT_EQ(get_next_path_element(":x", &index), ".");
  EXPECT_EQ(get_next_path_element(":x", &index), "x");
  EXPECT_EQ(get_next_path_element(":x", &index), std::nullopt);
}

} // namespace
