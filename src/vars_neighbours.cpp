// Minimal forms of the services that the variable store calls in units not built yet (the
// executor, expansion, builtins, history, completion, mail, job control): each keeps the state
// a non-interactive shell needs and does nothing beyond it.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "builtins/common.h"
#include "command.h"
#include "error.h"
#include "execute_cmd.h"
#include "findcmd.h"
#include "flags.h"
#include "hashcmd.h"
#include "jobs.h"
#include "mailcheck.h"
#include "parse/shell_input.h"
#include "pcomplete.h"
#include "print_cmd.h"
#include "shell.h"
#include "subst.h"
#include "variables.h"
#include "yoskhist.h"
#include "yoskline.h"

// Expansion.
int assigning_in_environment = 0;

namespace {
// Holds the current separators between calls of setifs. Getifs returns a reference to this string,
// so a caller that keeps the reference sees later changes.
std::string ifs_value = " \t\n";
}

// An unset IFS, or one without a value, restores space, tab and newline. An IFS set to the empty
// string is kept as empty, which is a different state.
void setifs(shell_variable *v) {
  const std::string *s = v ? value_cell(v) : nullptr;
  ifs_value = s ? *s : std::string(" \t\n");
}

const std::string &getifs() { return ifs_value; }

// Copies the positional parameters from $1 on into a new list that the caller owns. With eleven
// arguments, nine come from dollar_vars and two from rest_of_args; with none the result is null.
std::unique_ptr<word_list> list_rest_of_args() {
  std::unique_ptr<word_list> head;
  // Tail points at the empty link where the next node goes, so the first node needs no special
  // case and the order is kept.
  std::unique_ptr<word_list> *tail = &head;
  for (int i = 1; i < 10 && dollar_vars[i]; i++) {
    *tail = std::make_unique<word_list>();
    (*tail)->word = std::make_unique<word_desc>();
    (*tail)->word->text = *dollar_vars[i];
    tail = &(*tail)->next;
  }
  for (const word_list *l = rest_of_args.get(); l; l = l->next.get()) {
    *tail = std::make_unique<word_list>();
    (*tail)->word = std::make_unique<word_desc>();
    (*tail)->word->text = l->word->text;
    tail = &(*tail)->next;
  }
  return head;
}

// Word expansion does not exist yet: the text is taken as it is written.
std::optional<std::string> expand_assignment_string_to_string(std::string_view string, int) {
  // Empty text comes back as no value, not as an empty string.
  if (string.empty())
    return std::nullopt;
  return std::string(string);
}

// Glob ignore lists are kept by expansion, which does not exist yet.
void setup_glob_ignore(std::string_view) {}

// Builtins.
const char *this_command_name = nullptr;
int sh_opterr = 1;
int shell_compatibility_level = 43;

namespace {
// Filled by the first successful getcwd or by set_working_directory, and returned from then on
// without asking the system again.
std::optional<std::string> the_current_working_directory;
} // namespace

void builtin_error(const char *format, ...) {
  const char *name = get_name_for_error();
  // An interactive shell gets -1, which fails the test below and leaves the line number out.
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

// Stores the first nine words in dollar_vars[1] to [9] and any others in rest_of_args;
// dollar_vars[0] is left alone. For the words a and b, a destructive call clears $3 and everything
// after it, while a non-destructive one replaces $1 and $2 and keeps the rest.
void remember_args(const word_list *list, int destructive) {
  int i = 1;
  for (; list && i < 10; i++, list = list->next.get())
    dollar_vars[i] = list->word->text;
  if (destructive)
    for (int j = i; j < 10; j++)
      dollar_vars[j].reset();
  // A short list without destructive skips this block, so the old rest_of_args survives.
  if (list || destructive) {
    std::unique_ptr<word_list> head;
    std::unique_ptr<word_list> *tail = &head;
    for (; list; list = list->next.get()) {
      *tail = std::make_unique<word_list>();
      (*tail)->word = std::make_unique<word_desc>();
      (*tail)->word->text = list->word->text;
      tail = &(*tail)->next;
    }
    // The old list is released only after the copy is complete, so the words being read may
    // themselves belong to rest_of_args.
    rest_of_args = std::move(head);
  }
}

// Nothing records yet which command replaced the positional parameters.
void set_dollar_vars_unchanged() {}
int sh_optind = 0;
void getopts_reset(int newind) { sh_optind = newind; }
// The `set -o` options are not built yet, so SHELLOPTS has nothing to show.
void set_shellopts() {}
// No compatibility option exists yet.
void set_compatibility_opts() {}

// The argument for_whom only labels the error message. A failure leaves the cache empty, so the
// next call tries getcwd again.
std::optional<std::string> get_working_directory(const char *for_whom) {
  if (!the_current_working_directory) {
    std::vector<char> buf(4096);
    if (!getcwd(buf.data(), buf.size())) {
      // Errno is saved at once because later library calls may change it before the message is
      // formatted.
      int e = errno;
      std::fprintf(stderr, "%s: error retrieving current directory: %s: %s\n", for_whom,
                   "getcwd: cannot access parent directories", std::strerror(e));
      return std::nullopt;
    }
    the_current_working_directory = std::string(buf.data());
  }
  return the_current_working_directory;
}

// The name is stored as given, without checking the directory, and later calls of
// get_working_directory return it.
void set_working_directory(std::string_view name) { the_current_working_directory = name; }

// The stack has one entry, and "." stands in when the directory cannot be found out.
std::unique_ptr<word_list> get_directory_stack(int) {
  auto l = std::make_unique<word_list>();
  l->word = std::make_unique<word_desc>();
  std::optional<std::string> d = get_working_directory("dirs");
  l->word->text = d ? *d : std::string(".");
  return l;
}

// The directory stack has only its current directory until `pushd` exists.
void set_dirstack_element(std::int64_t, int, std::string_view) {}

// Remembered commands.
std::unique_ptr<phash_table> hashed_filenames;

// The table itself stays allocated for later inserts; before the first insert there is none to
// flush.
void phash_flush() {
  if (hashed_filenames)
    hash_flush(hashed_filenames.get());
}

// The table is created on the first insert. An entry that already has data keeps its object and
// just gets the new path.
void phash_insert(std::string_view filename, std::string_view full_path, int, int) {
  if (!hashing_enabled)
    return;
  if (!hashed_filenames)
    hashed_filenames = hash_create<std::unique_ptr<path_data>>(64);
  auto *e = hash_insert(std::string(filename), hashed_filenames.get(), 0);
  if (!e->data)
    e->data = std::make_unique<path_data>();
  e->data->path = full_path;
}

// Returns 0 when stat fails. A directory gets FS_EXISTS alone, because its execute permission
// means search and not that it can be run.
int file_status(const char *name) {
  struct stat st;
  if (stat(name, &st) < 0)
    return 0;
  int r = FS_EXISTS;
  if (!S_ISDIR(st.st_mode) && access(name, X_OK) == 0)
    r |= FS_EXECABLE;
  return r;
}

// Returns the first executable match in PATH order. Failing that, it gives the first file that
// exists but cannot be executed, and no value if nothing was found. Without a usable PATH the name
// comes back unchanged.
std::optional<std::string> find_user_command(std::string_view name) {
  const std::string *path = get_string_value("PATH");
  if (!path || path->empty())
    return std::string(name);
  std::optional<std::string> first_found;
  std::size_t i = 0;
  // The test includes the end position so that a trailing colon counts as an empty directory. For
  // "/bin:" the first pass takes "/bin" and sets i to 5, which equals the size, so a second pass
  // tries the current directory.
  while (i <= path->size()) {
    std::size_t j = path->find(':', i);
    if (j == std::string::npos)
      j = path->size();
    std::string dir = path->substr(i, j - i);
    std::string full = (dir.empty() ? std::string(".") : dir) + "/" + std::string(name);
    int st = file_status(full.c_str());
    if (st & FS_EXECABLE)
      return full;
    if ((st & FS_EXISTS) && !first_found)
      first_found = full;
    i = j + 1;
  }
  return first_found;
}

// Completion and the line editor.
itemlist it_functions;
int yosk_skarvel_initialized = 0;
int perform_hostname_completion = 1;
int hostname_list_initialized = 0;

void clear_hostname_list() { hostname_list_initialized = 0; }
// Returns the previous setting so that a caller can restore it. Word break characters that are
// already set are kept, unlike in reset_completer_word_break_chars, which overwrites them.
int enable_hostname_completion(int on_or_off) {
  int old = perform_hostname_completion;
  perform_hostname_completion = on_or_off;
  if (!sk_completer_word_break_characters)
    sk_completer_word_break_characters = std::string(sk_basic_word_break_characters);
  return old;
}
void reset_completer_word_break_chars() {
  sk_completer_word_break_characters = std::string(sk_basic_word_break_characters);
}
void posix_skarvel_initialize(int) {}

// Mail checking belongs to interactive shells, which do not exist yet.
void reset_mail_timer() {}
void free_mail_files() {}
void remember_mail_dates() {}

// Execution trace.
void xtrace_print_assignment(std::string_view name, std::string_view value, int, int) {
  // The views need not end in a zero byte, so both are printed with explicit lengths. An unset PS4
  // falls back to "+ ".
  const std::string *ps4 = get_string_value("PS4");
  std::fprintf(stderr, "%s%.*s=%.*s\n", ps4 ? ps4->c_str() : "+ ", static_cast<int>(name.size()),
               name.data(), static_cast<int>(value.size()), value.data());
}

namespace {
std::FILE *xtrace_fp = nullptr;
}

// Closes the stream in use unless it is stderr, which other code still needs.
void xtrace_reset() {
  if (xtrace_fp && xtrace_fp != stderr)
    std::fclose(xtrace_fp);
  xtrace_fp = nullptr;
}

// Takes over fp, which the next reset closes. It must not be the stream already in use, since that
// one is closed first.
void xtrace_set(int, std::FILE *fp) {
  xtrace_reset();
  xtrace_fp = fp;
}
