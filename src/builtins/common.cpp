// Interim: set_dollar_vars_unchanged, getopts_reset, set_shellopts and set_compatibility_opts,
// with no builtin yet that needs more of them.
// Services of the builtin commands that the rest of the shell reads.
#include "builtins/common.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "command.h"
#include "error.h"
#include "execute_cmd.h"
#include "shell.h"
#include "variables.h"

const char *this_command_name = nullptr;
int sh_opterr = 1;
int shell_compatibility_level = 43;
int sh_optind = 0;

namespace {
// The current directory as cd and pwd keep it; none until it is first asked for.
std::optional<std::string> the_current_working_directory;
} // namespace

void builtin_error(const char *format, ...) {
  const char *name = get_name_for_error();
  int line = interactive_shell == 0 ? executing_line_number() : -1;
  if (line > 0)
    std::fprintf(stderr, "%s: line %d: ", name, line);
  else
    std::fprintf(stderr, "%s: ", name);
  if (this_command_name && *this_command_name)
    std::fprintf(stderr, "%s: ", this_command_name);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

void sh_readonly(const char *s) { builtin_error("%s: readonly variable", s); }
void sh_restricted(const char *s) { builtin_error("%s: restricted", s); }

void remember_args(const word_list *list, int destructive) {
  int i = 1;
  for (; list && i < 10; i++, list = list->next.get())
    dollar_vars[i] = list->word->text;
  if (destructive)
    for (int j = i; j < 10; j++)
      dollar_vars[j].reset();
  if (list || destructive) {
    std::unique_ptr<word_list> head;
    std::unique_ptr<word_list> *tail = &head;
    for (; list; list = list->next.get()) {
      *tail = std::make_unique<word_list>();
      (*tail)->word = std::make_unique<word_desc>();
      (*tail)->word->text = list->word->text;
      tail = &(*tail)->next;
    }
    rest_of_args = std::move(head);
  }
}

// Nothing records yet which command replaced the positional parameters.
void set_dollar_vars_unchanged() {}
void getopts_reset(int newind) { sh_optind = newind; }
// The `set -o` options are not built yet, so SHELLOPTS has nothing to show.
void set_shellopts() {}
// No compatibility option exists yet.
void set_compatibility_opts() {}

std::optional<std::string> get_working_directory(const char *for_whom) {
  if (!the_current_working_directory) {
    std::vector<char> buf(4096);
    if (!getcwd(buf.data(), buf.size())) {
      int e = errno;
      std::fprintf(stderr, "%s: error retrieving current directory: %s: %s\n", for_whom,
                   "getcwd: cannot access parent directories", std::strerror(e));
      return std::nullopt;
    }
    the_current_working_directory = std::string(buf.data());
  }
  return the_current_working_directory;
}

void set_working_directory(std::string_view name) { the_current_working_directory = name; }
