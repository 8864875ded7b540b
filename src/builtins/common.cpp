// What the builtins share: their messages, the write check, numeric arguments and exit
// statuses, octal modes, the positional-parameter bookkeeping, the cached current directory and
// job specifications.
#include "builtins/common.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <strings.h>
#include <unistd.h>

#include "builtins/getopt.h"
#include "command.h"
#include "copy_cmd.h"
#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "general.h"
#include "jobs.h"
#include "lib/sh/fpurge.h"
#include "quit.h"
#include "shell.h"
#include "subst.h"
#include "trap.h"
#include "variables.h"

// Gives builtins a common way to print errors, parse arguments and write output, and keeps two
// pieces of shared state: the cached working directory and the marks for changed positional
// parameters. Every sh_ message goes through builtin_error, which prints the common prefix first,
// so this_command_name has to be right before any of them is called. Argument readers such as
// get_numeric_arg and get_exitstat skip a leading "--", parse one word and then let no_args
// abandon the command if more follow. Job words are resolved by get_job_spec, which settles
// numbers and the current and previous job itself and leaves text to get_job_by_name.
#define _(s) gettext(s)

const char *this_command_name = nullptr;
int changed_dollar_vars = 0;

namespace {
// The current directory as cd last set it; none until it is first asked for.
std::optional<std::string> the_current_working_directory;
// The part of the message when the current directory cannot be computed.
const char *const yosk_getcwd_errstr = "getcwd: cannot access parent directories";

// The set builtin is told by its row, so that the test leaves current_builtin alone.
bool is_set_builtin(sh_builtin_func_t f) {
  const shell_builtin *b = builtin_address_internal("set", 1);
  return b && b->function == f;
}

void vbuiltin_message(const char *prefix, const char *format, std::va_list args) {
  builtin_error_prolog();
  if (prefix)
    std::fputs(prefix, stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}
} // namespace

void builtin_error_prolog() {
  std::fprintf(stderr, "%s: ", get_name_for_error());
  // Line 0 means no command has been read yet, so there is no line to name.
  int line = interactive_shell == 0 ? executing_line_number() : 0;
  if (line > 0)
    std::fprintf(stderr, _("line %d: "), line);
  if (this_command_name && *this_command_name)
    std::fprintf(stderr, "%s: ", this_command_name);
}

void builtin_error(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  vbuiltin_message(nullptr, format, args);
  va_end(args);
}

void builtin_warning(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  vbuiltin_message(_("warning: "), format, args);
  va_end(args);
}

void builtin_usage() {
  if (this_command_name && *this_command_name)
    std::fprintf(stderr, _("%s: usage: "), this_command_name);
  if (current_builtin && current_builtin->short_doc)
    std::fprintf(stderr, "%s\n", _(current_builtin->short_doc));
  std::fflush(stderr);
}

void no_args(const word_list *list) {
  if (list) {
    builtin_error("%s", _("too many arguments"));
    top_level_cleanup();
    jump_to_top_level(TL_DROP_COMMAND);
  }
}

int no_options(word_list *list) {
  reset_internal_getopt();
  // The option string is empty, so anything but -1 means that some option was given.
  if (internal_getopt(list, "") != -1) {
    builtin_usage();
    return 1;
  }
  return 0;
}

void sh_needarg(const char *s) { builtin_error(_("%s: option requires an argument"), s); }
void sh_neednumarg(const char *s) { builtin_error(_("%s: numeric argument required"), s); }
void sh_notfound(const char *s) { builtin_error(_("%s: not found"), s); }
void sh_invalidopt(const char *s) { builtin_error(_("%s: invalid option"), s); }
void sh_invalidoptname(const char *s) { builtin_error(_("%s: invalid option name"), s); }
void sh_invalidid(const char *s) { builtin_error(_("`%s': not a valid identifier"), s); }

void sh_invalidnum(const char *s) {
  const char *msg;
  // "089" is reported as octal and "0x1g" as hex. A lone "0" has a null after it and "0X" a
  // capital letter, so both get the general text.
  if (s[0] == '0' && std::isdigit(static_cast<unsigned char>(s[1])))
    msg = _("invalid octal number");
  else if (s[0] == '0' && s[1] == 'x')
    msg = _("invalid hex number");
  else
    msg = _("invalid number");
  builtin_error("%s: %s", s, msg);
}

void sh_invalidsig(const char *s) { builtin_error(_("%s: invalid signal specification"), s); }
void sh_badpid(const char *s) { builtin_error(_("`%s': not a pid or valid job spec"), s); }
void sh_readonly(const char *s) { builtin_error(_("%s: readonly variable"), s); }

void sh_erange(const char *s, const char *desc) {
  const char *what = desc ? desc : _("argument");
  if (s)
    builtin_error(_("%s: %s out of range"), s, what);
  else
    builtin_error(_("%s out of range"), what);
}

void sh_badjob(const char *s) { builtin_error(_("%s: no such job"), s); }

void sh_nojobs(const char *s) {
  if (s)
    builtin_error(_("%s: no job control"), s);
  else
    builtin_error("%s", _("no job control"));
}

void sh_restricted(const char *s) {
  if (s)
    builtin_error(_("%s: restricted"), s);
  else
    builtin_error("%s", _("restricted"));
}

void sh_notbuiltin(const char *s) { builtin_error(_("%s: not a shell builtin"), s); }
void sh_wrerror() {
  // A write that a fatal signal interrupted is no write error: the shell dies of the signal.
  int e = errno;
  check_termsig();
  builtin_error(_("write error: %s"), std::strerror(e));
}

void sh_ttyerror(int set) {
  if (set)
    builtin_error(_("error setting terminal attributes: %s"), std::strerror(errno));
  else
    builtin_error(_("error getting terminal attributes: %s"), std::strerror(errno));
}

int sh_chkwrite(int status) {
  // A fatal signal already recorded would find the flush blocked on the pipe it interrupted.
  check_termsig();
  std::fflush(stdout);
  if (std::ferror(stdout)) {
    // The report comes first, while errno still belongs to the failed write. Purging and clearing
    // afterwards keep the leftover text and the error flag from failing the next builtin that
    // checks stdout.
    sh_wrerror();
    fpurge(stdout);
    std::clearerr(stdout);
    return 1;
  }
  return status;
}

void sh_write_stdout(const char *s, std::size_t n) {
  // The body runs at least once, so a pending signal is acted on even when n is 0. With a PIPE_BUF
  // of 4096, 10000 bytes go out as 4096, 4096 and 1808.
  do {
    check_termsig();
    std::size_t piece = n < PIPE_BUF ? n : PIPE_BUF;
    // An empty text may come without any storage behind it.
    if (piece > 0)
      std::fwrite(s, 1, piece, stdout);
    s += piece;
    n -= piece;
  } while (n > 0);
}

// The pointers lead into the words of list and into this_command_name, so the vector is usable
// only while those texts stay alive and unchanged. The count in ip leaves out the closing null:
// two words give 3.
std::vector<char *> make_builtin_argv(word_list *list, int *ip) {
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(this_command_name ? this_command_name : ""));
  for (; list; list = list->next.get())
    argv.push_back(list->word->text.data());
  if (ip)
    *ip = static_cast<int>(argv.size());
  argv.push_back(nullptr);
  return argv;
}

void remember_args(const word_list *list, int destructive) {
  positional_parameters_changed();
  int i = 1;
  // A parameter that is set already takes the new text in its own room.
  for (; i < 10 && list; i++, list = list->next.get()) {
    if (dollar_vars[i])
      dollar_vars[i]->assign(list->word->text);
    else
      dollar_vars[i].emplace(list->word->text);
  }
  if (destructive)
    for (; i < 10; i++)
      dollar_vars[i].reset();
  // Words from the tenth on go to set_rest_of_args: of eleven words, nine fill dollar_vars and two
  // are passed here. A destructive call passes even an empty list, which clears an old rest;
  // otherwise a short list leaves the old rest alone.
  if (destructive || list)
    set_rest_of_args(list);
  if (destructive)
    set_dollar_vars_changed();
}

int dollar_vars_changed() { return changed_dollar_vars; }
void set_dollar_vars_unchanged() { changed_dollar_vars = 0; }

// Bits are added, not replaced, so several kinds of change can be marked at once until
// set_dollar_vars_unchanged clears them.
void set_dollar_vars_changed() {
  if (variable_context)
    changed_dollar_vars |= 0x2;
  else if (this_shell_builtin && is_set_builtin(this_shell_builtin))
    changed_dollar_vars |= 0x4;
  else
    changed_dollar_vars |= 0x1;
}

int get_numeric_arg(word_list *list, int fatal, std::intmax_t *count) {
  *count = 1;
  if (list && list->word->text == "--")
    list = list->next.get();
  if (list == nullptr)
    return 1;
  std::intmax_t n;
  if (!legal_number(list->word->text, &n)) {
    sh_neednumarg(list->word->text.empty() ? "`'" : list->word->text.c_str());
    // With fatal 0 the caller goes on, and *count keeps the default of 1 set at the start. With 1
    // control leaves through throw_to_top_level; other values clean up and drop the command.
    if (fatal == 0)
      return 0;
    if (fatal == 1)
      throw_to_top_level();
    top_level_cleanup();
    jump_to_top_level(TL_DROP_COMMAND);
  }
  *count = n;
  no_args(list->next.get());
  return 1;
}

int get_exitstat(word_list *list) {
  if (list && list->word->text == "--")
    list = list->next.get();
  if (list == nullptr)
    return last_command_exit_value;
  std::intmax_t status;
  if (!legal_number(list->word->text, &status)) {
    sh_neednumarg(list->word->text.empty() ? "`'" : list->word->text.c_str());
    return 2;
  }
  no_args(list->next.get());
  // Only the low byte is kept: 256 becomes 0 and -1 becomes 255.
  return static_cast<int>(status & 0xff);
}

int read_octal(std::string_view string) {
  if (string.empty())
    return -1;
  int result = 0;
  for (char c : string) {
    if (c < '0' || c > '7')
      return -1;
    result = result * 8 + (c - '0');
    // Testing after each digit keeps result small, so a long string cannot overflow it. "755" goes
    // 7, 61, 493 and passes; "1000" reaches 512, above 511, and is refused. Leading zeros change
    // nothing.
    if (result > 0777)
      return -1;
  }
  return result;
}

std::optional<std::string> get_working_directory(const char *for_whom) {
  // With no_symbolic_links set the cached name may hold symbolic links, so it is dropped and
  // getcwd is asked on each call.
  if (no_symbolic_links)
    the_current_working_directory.reset();
  if (!the_current_working_directory) {
    // Size 0 lets the system allocate what the path needs, however deep it is.
    char *cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) {
      int e = errno;
      std::fprintf(stderr, _("%s: error retrieving current directory: %s: %s\n"),
                   (for_whom && *for_whom) ? for_whom : get_name_for_error(), _(yosk_getcwd_errstr),
                   std::strerror(e));
      return std::nullopt;
    }
    the_current_working_directory = std::string(cwd);
    std::free(cwd);
  }
  return the_current_working_directory;
}

// An empty name is no directory: the next question goes to the system.
void set_working_directory(std::string_view name) {
  if (name.empty())
    the_current_working_directory.reset();
  else
    the_current_working_directory = name;
}

namespace {
// A substring search ignores case, while the default prefix test does not: "MAKE" finds "make all"
// only with JN_SUBSTRING. A process without command text is compared as an empty string.
bool process_matches(const process *p, std::string_view name, int flags) {
  std::string_view text = p->command ? std::string_view(*p->command) : std::string_view();
  if (flags & JN_WHOLE_COMMAND)
    return name.substr(0, text.size()) == text;
  if (flags & JN_SUBSTRING) {
    if (name.empty())
      return true;
    // The bound keeps name.size() characters available at each position, which matters because a
    // view need not end in a null.
    for (std::size_t i = 0; i + name.size() <= text.size(); i++)
      if (strncasecmp(text.data() + i, name.data(), name.size()) == 0)
        return true;
    return false;
  }
  return text.substr(0, name.size()) == name;
}
} // namespace

int get_job_by_name(std::string_view name, int flags) {
  int found = -1;
  // Slots are searched from the highest down, so JN_FIRST_MATCH returns the match with the highest
  // index. Without that flag the search goes on after a hit, because a second matching job turns
  // the answer into -2.
  for (int i = js.job_slots - 1; i >= 0; i--) {
    const job *j = jobs[i].get();
    if (j == nullptr || ((flags & JN_STOPPED_ONLY) && j->state != JS_STOPPED))
      continue;
    const process *p = j->processes;
    bool match = false;
    // The processes of a job form a ring, so the walk ends on returning to its start; a null
    // pointer ends it too. One matching process is enough, and several in one job do not make the
    // name ambiguous.
    do {
      match = p && process_matches(p, name, flags);
      p = p ? p->next : nullptr;
    } while (!match && p && p != j->processes);
    if (!match)
      continue;
    if (flags & JN_FIRST_MATCH)
      return i;
    if (found != -1) {
      std::string n(name);
      if (this_shell_builtin)
        builtin_error(_("%s: ambiguous job spec"), n.c_str());
      else
        internal_error(_("%s: ambiguous job spec"), n.c_str());
      return -2;
    }
    found = i;
  }
  return found;
}

int get_job_spec(const word_list *list) {
  if (list == nullptr)
    return js.current;
  std::string_view word = list->word->text;
  if (word.empty())
    return -1;
  if (word[0] == '%')
    word.remove_prefix(1);
  if (!word.empty() && all_digits(word)) {
    std::intmax_t n;
    // Job numbers start at 1 and table indexes at 0, so "%2" gives 1 and "%0" gives -1, the same
    // as no match. The slot itself is not looked at here, so the index may lead to an empty one.
    if (!legal_number(word, &n) || n > js.job_slots)
      return -1;
    return static_cast<int>(n) - 1;
  }
  // One leading "%" is already gone, so "%" arrives as an empty word and "%%" as "%"; both mean
  // the current job, as "+" does.
  if (word.empty() || word == "%" || word == "+")
    return js.current;
  if (word == "-")
    return js.previous;
  if (word[0] == '?')
    return get_job_by_name(word.substr(1), JN_SUBSTRING);
  return get_job_by_name(word, 0);
}

namespace {

bool unlisted_signal(std::string_view name) {
  return name.starts_with("SIGJUNK") || name.starts_with("Unknown");
}

} // namespace

int display_signal_list(word_list *list, int forcecols) {
  if (list == nullptr) {
    int column = 0;
    bool first = true;
    for (int n = 1; n < NSIG; n++) {
      std::string_view name = signal_name(n);
      if (unlisted_signal(name))
        continue;
      // In posix mode, unless columns are forced, the names go on one line without "SIG" and with
      // single spaces between them.
      if (posixly_correct && !forcecols) {
        if (!first)
          std::putchar(' ');
        if (name.starts_with("SIG"))
          name.remove_prefix(3);
        std::printf("%.*s", static_cast<int>(name.size()), name.data());
      } else {
        std::printf("%2d) %.*s", n, static_cast<int>(name.size()), name.data());
        // Five entries make a row. The fifth ends the line and sets column to 0, so the closing
        // newline after the loop is needed only for a row left partly filled.
        if (++column < 5) {
          std::putchar('\t');
        } else {
          std::putchar('\n');
          column = 0;
        }
      }
      first = false;
    }
    if ((posixly_correct && !forcecols) || column != 0)
      std::putchar('\n');
    return EXIT_SUCCESS;
  }

  const bool is_kill = this_shell_builtin == kill_builtin;
  int result = EXIT_SUCCESS;
  for (; list; list = list->next.get()) {
    const std::string &word = list->word->text;
    std::intmax_t number;
    if (legal_number(word, &number)) {
      // The exit status of a command killed by a signal names the signal.
      if (number > 128)
        number -= 128;
      if (number < 0 || number >= NSIG) {
        sh_invalidsig(word.c_str());
        result = EXIT_FAILURE;
        continue;
      }
      std::string_view name = signal_name(static_cast<int>(number));
      // A number in range whose name is unlisted prints nothing and leaves the result as it was.
      if (unlisted_signal(name))
        continue;
      if (is_kill && name.starts_with("SIG"))
        name.remove_prefix(3);
      std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
      continue;
    }
    int flags = DSIG_ANY_CASE | ((is_kill && posixly_correct) ? 0 : DSIG_SIG_PREFIX);
    int n = decode_signal(word, flags);
    // A bad word is reported and makes the result a failure, but the words after it are still
    // handled.
    if (n == -1) {
      sh_invalidsig(word.c_str());
      result = EXIT_FAILURE;
    } else {
      std::printf("%d\n", n);
    }
  }
  return result;
}
