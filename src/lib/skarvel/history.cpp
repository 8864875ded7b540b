// Interim: history_is_stifled, stifle_history, unstifle_history and where_history, over a list
// that holds no entries; history_truncate_file, which counts every line as an entry.
// The line-editing library's history: the list's limit, the expansion characters and the
// history file.
#include "lib/skarvel/history.h"

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

char history_expansion_char = '!';
char history_subst_char = '^';
char history_comment_char = '#';
int history_write_timestamps = 0;
int history_max_entries = 0;

namespace {
// stifle_history has set a limit.
int history_stifled = 0;
} // namespace

int history_is_stifled() { return history_stifled; }

void stifle_history(int max) {
  history_stifled = 1;
  history_max_entries = max < 0 ? 0 : max;
}

int unstifle_history() {
  int was = history_stifled ? history_max_entries : -1;
  history_stifled = 0;
  return was;
}

int where_history() { return 0; }

int history_truncate_file(const char *fname, int lines) {
  std::ifstream in(fname, std::ios::binary);
  if (!in)
    return errno ? errno : ENOENT;
  std::vector<std::string> all;
  for (std::string line; std::getline(in, line);)
    all.push_back(line);
  in.close();
  if (static_cast<int>(all.size()) <= lines)
    return 0;
  std::ofstream out(fname, std::ios::binary | std::ios::trunc);
  if (!out)
    return errno ? errno : EACCES;
  for (std::size_t i = all.size() - static_cast<std::size_t>(lines); i < all.size(); i++)
    out << all[i] << '\n';
  return 0;
}
