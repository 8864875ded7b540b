// Here-documents and here-strings: the body, expanded unless its delimiter was quoted, written
// to a new temporary file that is read back through the descriptor that wrote it.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "command.h"
#include "lib/sh/tmpfile.h"
#include "redir.h"
#include "subst.h"

int heredoc_errno = 0;

namespace {

// Writes all of text; 0 or an errno value (ENOSPC when the system gives none).
int write_all(int fd, std::string_view text) {
  errno = 0;
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return errno ? errno : ENOSPC;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// A read-only descriptor of the same open file when the system can give one without going
// through the file's name (a new open file, so it reads from the start); else fd itself,
// rewound. The new descriptor is open across exec like any other, since it may stay where it
// is when the command's own descriptor was free.
int reader_for(int fd) {
  static constexpr std::string_view dir = "/proc/self/fd/";
  char path[dir.size() + 12];
  dir.copy(path, dir.size());
  *std::to_chars(path + dir.size(), path + sizeof path - 1, fd).ptr = '\0';
  int rfd = open(path, O_RDONLY);
  if (rfd >= 0) {
    close(fd);
    return rfd;
  }
  return lseek(fd, 0, SEEK_SET) < 0 ? -1 : fd;
}

} // namespace

int write_here_document(int fd, const word_desc *redirectee) {
  if (redirectee->flags & WF_QUOTED)
    return write_all(fd, redirectee->text);

  std::unique_ptr<word_list> words;
  {
    expanding_redir_scope scope;
    words = expand_string(redirectee->text, QF_HERE_DOC);
  }
  if (!words)
    return 0;
  // One word, the usual body, goes out in one write, without a stream.
  if (!words->next)
    return write_all(fd, words->word->text);

  int dupfd = dup(fd);
  std::FILE *fp = dupfd >= 0 ? fdopen(dupfd, "w") : nullptr;
  if (fp == nullptr) {
    int e = errno;
    if (dupfd >= 0)
      close(dupfd);
    return e;
  }
  errno = 0;
  for (const word_list *w = words.get(); w; w = w->next.get()) {
    if (w != words.get())
      std::putc(' ', fp);
    std::fwrite(w->word->text.data(), 1, w->word->text.size(), fp);
    if (std::ferror(fp)) {
      int e = errno ? errno : ENOSPC;
      std::fclose(fp);
      return e;
    }
  }
  if (std::fclose(fp) != 0)
    return errno ? errno : ENOSPC;
  return 0;
}

int write_here_string(int fd, const word_desc *redirectee) {
  std::optional<std::string> text;
  {
    expanding_redir_scope scope;
    text = expand_string_to_string(redirectee->text, 0);
  }
  std::string body = text.value_or(std::string());
  body += '\n';
  return write_all(fd, body);
}

int here_document_to_fd(const word_desc *redirectee, int ri) {
  std::string name;
  int fd = sh_mktmpfd("sh-thd", TMPF_USE_TMPDIR | TMPF_RANDOM_NAME | TMPF_READ_WRITE, &name);
  if (fd < 0)
    return -1;
  // The name goes before anything is written: the body is read back through this open file,
  // never by a name that someone else could have replaced meanwhile.
  if (unlink(name.c_str()) < 0) {
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }

  errno = 0;
  int r = 0;
  if (!redirectee->text.empty() || ri == RI_HERESTRING)
    r = ri == RI_HERESTRING ? write_here_string(fd, redirectee)
                            : write_here_document(fd, redirectee);
  if (r) {
    close(fd);
    errno = r;
    return -1;
  }
  int rfd = reader_for(fd);
  if (rfd < 0) {
    int e = errno;
    close(fd);
    errno = e;
  }
  return rfd;
}
