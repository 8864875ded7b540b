// The test and [ builtins over the conditional-expression evaluator.
#include <libintl.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/common.h"
#include "command.h"
#include "shell.h"
#include "test.h"

#define _(s) gettext(s)

namespace {

// How many words the common case holds without allocating.
constexpr std::size_t SHORT_TEST_WORDS = 16;

// test or [ with many words, or run under another name: the vector on the heap. Kept apart
// so that the common case stays a few cache lines.
[[gnu::noinline]] int long_test(const char *name, const word_list *list) {
  const std::string command(name);
  std::vector<const std::string *> argv{&command};
  for (const word_list *l = list; l; l = l->next.get())
    argv.push_back(&l->word->text);
  return test_command_args(static_cast<int>(argv.size()), argv.data());
}

} // namespace

int test_builtin(word_list *list) {
  const char *name = this_command_name ? this_command_name : "test";
  if (list == nullptr) {
    if (std::strcmp(name, "[") == 0) {
      builtin_error(_("missing `]'"));
      return 2;
    }
    return EXIT_FAILURE;
  }
  // The evaluator reads the words where they are; a short command under either of its own
  // names needs no allocation.
  static const std::string bracket("[");
  static const std::string test("test");
  const std::string *command = name[0] == '[' && name[1] == '\0' ? &bracket
                               : std::strcmp(name, "test") == 0  ? &test
                                                                 : nullptr;
  if (command == nullptr)
    return long_test(name, list);
  std::array<const std::string *, SHORT_TEST_WORDS> argv;
  argv[0] = command;
  std::size_t argc = 1;
  const word_list *l = list;
  for (; l && argc < argv.size(); l = l->next.get())
    argv[argc++] = &l->word->text;
  if (l)
    return long_test(name, list);
  return test_command_args(static_cast<int>(argc), argv.data());
}
