// The history file: one entry per line, each optionally preceded by a time stamp line (the
// comment character followed by the seconds since the epoch). In a file that starts with a
// stamp, the lines up to the next stamp are one entry, so multi-line entries survive.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/skarvel/history.h"
#include "lib/skarvel/sk_internal.h"
#include "variables.h"

// Reads, writes, appends to and trims the history file, turning its text into history entries and
// back. Reading loads the whole file, splits it with parse_file and adds the chosen entries to the
// list in memory; writing goes through format_entry, which decides whether a stamp line precedes
// an entry. Trimming cuts the raw text at an entry's offset, so what is kept stays byte for byte
// the same. The public functions return 0 or an errno value.
int history_write_timestamps = 0;

namespace {

// Stamps need a marker even when the comment character is turned off with NUL.
char stamp_char() { return history_comment_char ? history_comment_char : '#'; }

// Digits alone must follow the marker, and at least one: "#" and "#12a" are ordinary lines.
bool is_stamp_line(std::string_view line) {
  if (line.size() < 2 || line[0] != stamp_char())
    return false;
  for (std::size_t i = 1; i < line.size(); i++)
    if (line[i] < '0' || line[i] > '9')
      return false;
  return true;
}

std::string history_filename(const char *filename) {
  if (filename && *filename)
    return filename;
  const char *home = sh_get_env_value("HOME");
  if (home == nullptr)
    home = sh_get_home_dir();
  std::string dir = home ? home : ".";
  if (!dir.empty() && dir.back() != '/')
    dir += '/';
  return dir + ".history";
}

// The whole file into text; 0 or an errno.
int slurp(const std::string &name, std::string &text) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno;
  struct stat st;
  // The size is only a hint for the allocation; the loop reads until end of file, whatever fstat
  // reported.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      // Saved first because close() may change errno.
      int e = errno;
      close(fd);
      return e;
    }
    if (n == 0)
      break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return 0;
}

// One entry of a file as read: where its text (stamp line included) starts.
struct file_entry {
  std::size_t start;
  // line and stamp are views into the text given to parse_file, which must outlive the entries.
  std::string_view line;
  std::string_view stamp;
  std::string joined; // the entry's lines joined, when it has more than one
};

std::vector<file_entry> parse_file(std::string_view text) {
  std::vector<file_entry> out;
  std::size_t pos = 0;
  bool multiline = false;
  bool first = true;
  std::string_view pending_stamp;
  std::size_t pending_start = 0;
  bool have_stamp = false;
  bool joinable = false; // the last entry may take continuation lines
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    std::size_t line_start = pos;
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (is_stamp_line(line)) {
      // Only the file's first line decides whether lines are joined. The lines "#1", "a", "b",
      // "#2", "c" give two entries, "a" with "b" and then "c"; "a", "b" without a leading stamp
      // are two entries.
      if (first)
        multiline = true;
      first = false;
      pending_stamp = line.substr(1);
      pending_start = line_start;
      have_stamp = true;
      // A stamp closes the entry before it. Of two stamps in a row the later one counts, and a
      // stamp with no line after it is dropped.
      joinable = false;
      continue;
    }
    first = false;
    if (multiline && joinable && !have_stamp) {
      file_entry &e = out.back();
      if (e.joined.empty())
        e.joined = e.line;
      e.joined += '\n';
      e.joined.append(line);
      continue;
    }
    file_entry e;
    // Starting at the stamp line lets history_truncate_file keep the stamp together with its
    // entry.
    e.start = have_stamp ? pending_start : line_start;
    e.line = line;
    e.stamp = have_stamp ? pending_stamp : std::string_view();
    out.push_back(std::move(e));
    have_stamp = false;
    joinable = true;
  }
  return out;
}

bool write_all(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void format_entry(std::string &out, const hist_entry &e) {
  if (history_write_timestamps && !e.timestamp.empty()) {
    out += stamp_char();
    out += e.timestamp;
    out += '\n';
  }
  // Newlines inside the entry are written as they are, so it reads back as one entry only if the
  // file starts with a stamp.
  out += e.line;
  out += '\n';
}

// Replaces the file's contents with text: through a new file renamed over it when the
// directory allows, else in place. A new file gets mode 0600, an existing one keeps its mode.
int replace_file(const std::string &name, std::string_view text) {
  std::string target = name;
  struct stat st;
  bool exists = stat(name.c_str(), &st) == 0;
  if (exists) {
    // Resolves symbolic links, since rename() would otherwise replace the link itself and not the
    // file it points to.
    if (char *real = realpath(name.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  mode_t mode = exists ? (st.st_mode & 07777) : 0600;
  // Placed beside the target because rename() cannot move a file to another file system.
  std::string tmp = target + ".tmp-" + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    bool ok = fchmod(fd, mode) == 0 || !exists;
    // The call stands left of && ok here and in the next line, so the descriptor is closed even
    // after an earlier failure.
    ok = write_all(fd, text) && ok;
    ok = close(fd) == 0 && ok;
    if (ok && rename(tmp.c_str(), target.c_str()) == 0)
      return 0;
    int e = errno ? errno : EIO;
    unlink(tmp.c_str());
    // A failed write, mode change or close ends here with the old file untouched; after a failed
    // rename the text is written in place instead.
    if (!ok)
      return e;
  }
  fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return errno;
  bool ok = write_all(fd, text);
  int e = ok ? 0 : (errno ? errno : EIO);
  if (close(fd) != 0 && e == 0)
    e = errno;
  return e;
}

} // namespace

int read_history(const char *filename) { return read_history_range(filename, 0, -1); }

int read_history_range(const char *filename, int from, int to) {
  std::string text;
  if (int e = slurp(history_filename(filename), text))
    return e;
  std::vector<file_entry> parsed = parse_file(text);
  // from and to count entries, not lines, and to is exclusive: 2 and 5 select the entries at 2, 3
  // and 4. A negative to means the end of the file.
  std::size_t first = from < 0 ? 0 : static_cast<std::size_t>(from);
  std::size_t last = to < 0 || static_cast<std::size_t>(to) > parsed.size()
                         ? parsed.size()
                         : static_cast<std::size_t>(to);
  std::vector<std::unique_ptr<hist_entry>> fresh;
  if (first < last)
    fresh.reserve(last - first);
  for (std::size_t i = first; i < last; i++) {
    auto e = std::make_unique<hist_entry>();
    e->line = parsed[i].joined.empty() ? std::string(parsed[i].line) : parsed[i].joined;
    e->timestamp = parsed[i].stamp;
    fresh.push_back(std::move(e));
  }
  skarvel_internal::history_append_entries(std::move(fresh));
  using_history();
  return 0;
}

int write_history(const char *filename) {
  std::string out;
  for (const auto &e : history_list())
    format_entry(out, *e);
  return replace_file(history_filename(filename), out);
}

int append_history(int count, const char *filename) {
  std::string name = history_filename(filename);
  int fd = open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return errno;
  const auto &list = history_list();
  // A negative count appends nothing, and one larger than the list appends the whole list.
  std::size_t n = count < 0 ? 0 : static_cast<std::size_t>(count);
  if (n > list.size())
    n = list.size();
  std::string out;
  for (std::size_t i = list.size() - n; i < list.size(); i++)
    format_entry(out, *list[i]);
  bool ok = write_all(fd, out);
  int e = ok ? 0 : (errno ? errno : EIO);
  if (close(fd) != 0 && e == 0)
    e = errno;
  return e;
}

int history_truncate_file(const char *filename, int lines) {
  std::string name = history_filename(filename);
  std::string text;
  if (int e = slurp(name, text))
    return e;
  std::vector<file_entry> parsed = parse_file(text);
  std::size_t keep = lines < 0 ? 0 : static_cast<std::size_t>(lines);
  if (parsed.size() <= keep)
    return 0;
  // lines counts entries: with 5 entries and 2 to keep, the cut is at the start of the entry at
  // index 3. Keeping none needs its own case, as index 5 would be past the end.
  std::size_t cut = keep == 0 ? text.size() : parsed[parsed.size() - keep].start;
  return replace_file(name, std::string_view(text).substr(cut));
}
