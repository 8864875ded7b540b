// Interim: set_dollar_vars_unchanged, dollar_vars_changed, getopts_reset, set_shellopts,
// set_compatibility_opts, read_octal, builtin_usage (which has no synopses to show), no_options,
// no_args and get_exitstat, with no builtin yet that needs more of them.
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
#include "general.h"
#include "quit.h"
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
int dollar_vars_changed() { return 0; }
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

int read_octal(std::string_view string) {
  if (string.empty())
    return -1;
  int result = 0;
  for (char c : string) {
    if (c < '0' || c > '7')
      return -1;
    result = result * 8 + (c - '0');
    if (result > 0777)
      return -1;
  }
  return result;
}

void builtin_usage() {
  if (this_command_name && *this_command_name)
    std::fprintf(stderr, "%s: usage: %s\n", this_command_name, this_command_name);
  std::fflush(stderr);
}

int no_options(word_list *&list) {
  if (list && list->word->text == "--") {
    list = list->next.get();
    return 0;
  }
  if (list && list->word->text.size() > 1 && list->word->text[0] == '-') {
    builtin_error("%s: invalid option", list->word->text.c_str());
    builtin_usage();
    return 1;
  }
  return 0;
}

void no_args(const word_list *list) {
  if (list) {
    builtin_error("too many arguments");
    top_level_cleanup();
    jump_to_top_level(TL_DROP_COMMAND);
  }
}

int get_exitstat(const word_list *list) {
  if (list && list->word->text == "--")
    list = list->next.get();
  if (!list)
    return last_command_exit_value;
  std::intmax_t status;
  const std::string &arg = list->word->text;
  if (legal_number(arg, &status)) {
    no_args(list->next.get());
    return static_cast<int>(status & 0xff);
  }
  builtin_error("%s: numeric argument required", arg.empty() ? "`'" : arg.c_str());
  return 2;
}
