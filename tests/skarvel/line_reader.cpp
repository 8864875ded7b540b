// Reads lines with the line editor and prints each one as "got: <line>" (the end of input as
// "eof"), adding it to the history. Options: -v starts in vi mode, -H file loads and saves a
// history file, -c word... makes those words the completion generator's list.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/skarvel/history.h"
#include "lib/skarvel/skarvel.h"

namespace {

// The completion word list.
std::vector<std::string> words;

std::optional<std::string> word_generator(std::string_view text, int state) {
  static std::size_t next;
  if (state == 0)
    next = 0;
  while (next < words.size()) {
    const std::string &w = words[next++];
    if (w.compare(0, text.size(), text) == 0)
      return w;
  }
  return std::nullopt;
}

} // namespace

int main(int argc, char **argv) {
  std::setlocale(LC_ALL, "");
  bool vi = false;
  const char *histfile = nullptr;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "-v") == 0)
      vi = true;
    else if (std::strcmp(argv[i], "-H") == 0 && i + 1 < argc)
      histfile = argv[++i];
    else if (std::strcmp(argv[i], "-c") == 0) {
      while (i + 1 < argc)
        words.emplace_back(argv[++i]);
    }
  }
  sk_instream = stdin;
  sk_outstream = stdout;
  sk_initialize();
  if (vi)
    sk_variable_bind("editing-mode", "vi");
  if (!words.empty())
    sk_completion_entry_function = word_generator;
  using_history();
  if (histfile)
    read_history(histfile);
  for (;;) {
    std::optional<std::string> line = skarvel("> ");
    if (!line) {
      std::printf("eof\n");
      break;
    }
    std::printf("got: %s\n", line->c_str());
    std::fflush(stdout);
    if (!line->empty())
      add_history(*line);
  }
  if (histfile)
    write_history(histfile);
  return 0;
}
