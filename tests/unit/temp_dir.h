// A fixture directory made with mkdtemp for tests that need real files, removed with all it
// holds when the test ends.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class temp_dir {
public:
  temp_dir() {
    const char *base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/yosk-unit-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr)
      ADD_FAILURE() << "mkdtemp failed";
    // The system's answer for the fixture's own path, so that tests can compare resolved
    // paths with it even when the temporary directory is reached through a link.
    char *real = realpath(tmpl.c_str(), nullptr);
    path_ = real ? real : tmpl;
    std::free(real);
  }
  ~temp_dir() {
    std::error_code ec;
    // Directories a test made unreadable or unwritable must be opened up to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec))
        chmod(it->path().c_str(), 0700);
    chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ec);
  }
  temp_dir(const temp_dir &) = delete;
  temp_dir &operator=(const temp_dir &) = delete;

  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

  // Makes the directories of rel (like mkdir -p) and returns its full path.
  std::string mkdirs(const std::string &rel) const {
    std::filesystem::create_directories(path_ + "/" + rel);
    return path_ + "/" + rel;
  }
  // Writes a file with the given contents and mode; returns its full path.
  std::string file(const std::string &rel, const std::string &contents = "",
                   mode_t mode = 0644) const {
    std::string p = path_ + "/" + rel;
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0) << p;
    if (fd >= 0) {
      EXPECT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
      close(fd);
    }
    chmod(p.c_str(), mode);
    return p;
  }
  // A symbolic link at rel holding target; returns its full path.
  std::string link(const std::string &rel, const std::string &target) const {
    std::string p = path_ + "/" + rel;
    EXPECT_EQ(symlink(target.c_str(), p.c_str()), 0) << p;
    return p;
  }

private:
  std::string path_;
};
