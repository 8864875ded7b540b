// The mapfile builtin (also readarray): lines of a descriptor into the elements of an indexed
// array, with skipping, a count, an origin and a callback every so many lines.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <libintl.h>
#include <optional>
#include <string>
#include <unistd.h>

#include "array.h"
#include "arrayfunc.h"
#include "builtins/common.h"
#include "builtins/evalstring.h"
#include "builtins/getopt.h"
#include "builtins/read.h"
#include "command.h"
#include "general.h"
#include "lib/sh/shquote.h"
#include "lib/sh/zgetline.h"
#include "lib/sh/zread.h"
#include "shell.h"
#include "variables.h"

namespace {

inline constexpr int MAPF_CLEARARRAY = 0x1;
inline constexpr int MAPF_CHOP = 0x2;

// The callback with the index the line is about to get and the line, quoted; its status is
// not used.
void run_callback(const std::string &callback, std::int64_t index, const std::string &line) {
  std::string text = callback;
  text += ' ';
  text += std::to_string(index);
  text += ' ';
  text += sh_single_quote(line);
  evalstring(std::move(text), "mapfile", PE_NO_HISTORY);
}

// The lines of a descriptor that can seek, read in blocks; what was read past the lines taken
// goes back to the descriptor with sync, and on every way out.
class block_line_reader {
public:
  explicit block_line_reader(int fd) : fd_(fd) {}
  block_line_reader(const block_line_reader &) = delete;
  block_line_reader &operator=(const block_line_reader &) = delete;
  ~block_line_reader() { sync(); }

  // The next line with its newline, or a last line without one; false when nothing was left.
  bool getline(std::string &line) {
    line.clear();
    for (;;) {
      if (pos_ == len_) {
        ssize_t n = zread(fd_, buf_, sizeof buf_);
        pos_ = len_ = 0;
        if (n <= 0)
          return !line.empty();
        len_ = static_cast<std::size_t>(n);
      }
      const char *start = buf_ + pos_;
      const void *nl = std::memchr(start, '\n', len_ - pos_);
      std::size_t take =
          nl ? static_cast<std::size_t>(static_cast<const char *>(nl) - start) + 1 : len_ - pos_;
      line.append(start, take);
      pos_ += take;
      if (nl)
        return true;
    }
  }

  void sync() {
    if (pos_ < len_)
      lseek(fd_, -static_cast<off_t>(len_ - pos_), SEEK_CUR);
    pos_ = len_ = 0;
  }

private:
  int fd_;
  char buf_[8192];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

// One line from the pipe a byte at a time, or from the block reader; false at end of input.
bool next_line(int fd, block_line_reader *blocks, std::string &line) {
  return blocks ? blocks->getline(line) : zgetline(fd, line, 1) >= 0;
}

void do_chop(std::string &line) {
  if (!line.empty() && line.back() == '\n')
    line.pop_back();
}

// The indexed array the lines go to; null after a message when there is none to use.
shell_variable *mapfile_array(const std::string &name) {
  shell_variable *var = find_or_make_array_variable(name, FMAV_REFUSE_READONLY);
  if (var == nullptr)
    return nullptr;
  if (!array_p(var)) {
    builtin_error("%s: not an indexed array", name.c_str());
    return nullptr;
  }
  return var;
}

int mapfile(int fd, std::int64_t line_count_goal, std::int64_t origin, std::int64_t nskip,
            std::int64_t callback_quantum, const char *callback, const std::string &array_name,
            int flags) {
  shell_variable *entry = mapfile_array(array_name);
  if (entry == nullptr)
    return EXIT_FAILURE;
  entry->attributes &= ~ATTR_INVISIBLE;
  if (flags & MAPF_CLEARARRAY)
    array_flush(array_cell(entry));

  // A pipe is shared with whoever reads it next: no byte past the last line stored is taken.
  // Without a count and a callback everything up to the end is taken anyway, and blocks are
  // read from a pipe too.
  const bool unbuffered = lseek(fd, 0, SEEK_CUR) < 0 && errno == ESPIPE;
  zreset();
  std::optional<block_line_reader> blocks;
  if (!unbuffered || (line_count_goal == 0 && callback == nullptr))
    blocks.emplace(fd);
  block_line_reader *reader = blocks ? &*blocks : nullptr;

  std::string line;
  for (std::int64_t i = 0; i < nskip && next_line(fd, reader, line); i++) {
  }

  std::int64_t stored = 0;
  std::int64_t index = origin;
  for (std::int64_t lines_read = 1; next_line(fd, reader, line); lines_read++) {
    if (flags & MAPF_CHOP)
      do_chop(line);
    if (callback && lines_read % callback_quantum == 0) {
      // The callback may read the same descriptor: it starts at the true offset.
      if (reader)
        reader->sync();
      run_callback(callback, index, line);
      // The callback may have unset or replaced the array.
      entry = mapfile_array(array_name);
      if (entry == nullptr)
        return EXIT_FAILURE;
    }
    bind_array_element(entry, index, line, 0);
    index++;
    if (line_count_goal != 0 && ++stored >= line_count_goal)
      break;
  }
  return EXIT_SUCCESS;
}

// A count argument from `low` to the largest unsigned 32-bit number in *value; false after
// "TEXT: WHAT" for anything else.
bool count_arg(const char *text, std::int64_t low, std::int64_t *value, const char *what) {
  std::intmax_t n;
  if (!legal_number(text, &n) || n < low || n > UINT32_MAX) {
    builtin_error("%s: %s", text, gettext(what));
    return false;
  }
  *value = n;
  return true;
}

} // namespace

int mapfile_builtin(word_list *list) {
  int fd = 0;
  std::int64_t lines = 0, origin = 0, nskip = 0, callback_quantum = 5000;
  const char *callback = nullptr;
  int flags = MAPF_CLEARARRAY;

  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "u:n:O:tC:c:s:")) != -1) {
    switch (opt) {
    case 'u':
      if (!read_fd_argument(list_optarg, &fd))
        return EXIT_FAILURE;
      break;
    case 'n':
      if (!count_arg(list_optarg, 0, &lines, "invalid line count"))
        return EXIT_FAILURE;
      break;
    case 'O':
      if (!count_arg(list_optarg, 0, &origin, "invalid array origin"))
        return EXIT_FAILURE;
      flags &= ~MAPF_CLEARARRAY;
      break;
    case 't':
      flags |= MAPF_CHOP;
      break;
    case 'C':
      callback = list_optarg;
      break;
    case 'c':
      if (!count_arg(list_optarg, 1, &callback_quantum, "invalid callback quantum"))
        return EXIT_FAILURE;
      break;
    case 's':
      if (!count_arg(list_optarg, 0, &nskip, "invalid line count"))
        return EXIT_FAILURE;
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;

  std::string array_name = "MAPFILE";
  if (list) {
    array_name = list->word->text;
    if (array_name.empty()) {
      builtin_error("empty array variable name");
      return STATUS_USAGE;
    }
    // A subscripted name would make a variable of that whole name: only plain names are taken.
    if (!legal_identifier(array_name)) {
      sh_invalidid(array_name.c_str());
      return EXIT_FAILURE;
    }
  }
  return mapfile(fd, lines, origin, nskip, callback_quantum, callback, array_name, flags);
}
