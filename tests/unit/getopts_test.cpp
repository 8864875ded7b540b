// The getopts scanner: its position between calls, also across rebuilt argument vectors.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "builtins/common.h"
#include "store_fixture.h"

namespace {

class GetoptsScanner : public StoreTest {
protected:
  // A fresh vector of copies each time, as the builtin builds one per call.
  int next(const std::vector<std::string> &words, const char *optstring) {
    store_ = words;
    argv_.clear();
    for (std::string &w : store_)
      argv_.push_back(w.data());
    argv_.push_back(nullptr);
    sh_getopt_restore_state(static_cast<int>(store_.size()), argv_.data());
    return sh_getopt(static_cast<int>(store_.size()), argv_.data(), optstring);
  }
  std::vector<std::string> store_;
  std::vector<char *> argv_;
};

TEST_F(GetoptsScanner, ResumesInsideAGroupedWordOfANewVector) {
  std::vector<std::string> words = {"sh", "-ab", "-c", "x"};
  EXPECT_EQ(next(words, "abc:"), 'a');
  EXPECT_EQ(sh_optind, 1);
  EXPECT_EQ(next(words, "abc:"), 'b');
  EXPECT_EQ(sh_optind, 2);
  EXPECT_EQ(next(words, "abc:"), 'c');
  EXPECT_EQ(sh_optind, 4);
  EXPECT_EQ(next(words, "abc:"), -1);
  EXPECT_EQ(sh_optind, 4);
}

TEST_F(GetoptsScanner, AShorterVectorEndsTheWordBeingScanned) {
  EXPECT_EQ(next({"sh", "-abc"}, "abc"), 'a');
  // The parameters changed under the scan: the word it was inside is gone.
  EXPECT_EQ(next({"sh"}, "abc"), -1);
}

TEST_F(GetoptsScanner, ResetStartsOver) {
  EXPECT_EQ(next({"sh", "-ab"}, "ab"), 'a');
  getopts_reset(0);
  EXPECT_EQ(next({"sh", "-ba"}, "ab"), 'b');
}

} // namespace
