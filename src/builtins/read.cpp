// The read builtin: one line (or a counted number of characters, or text up to a chosen
// delimiter) from a descriptor, split with IFS into variables, an array or REPLY.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "array.h"
#include "arrayfunc.h"
#include "builtins/common.h"
#include "builtins/getopt.h"
#include "builtins/read.h"
#include "command.h"
#include "flags.h"
#include "general.h"
#include "input.h"
#include "lib/sh/input_avail.h"
#include "lib/sh/shtty.h"
#include "lib/sh/uconvert.h"
#include "quit.h"
#include "read_ahead.h"
#include "shell.h"
#include "shlocale.h"
#include "sig.h"
#include "subst.h"
#include "trap.h"
#include "variables.h"

namespace {

// TMOUT, looked up by every read without -t.
constexpr hashed_name tmout_name("TMOUT");
remembered_lookup tmout_lookup{tmout_name};

// How the bytes are read: 0 through the read-ahead area (the unread rest is given back by
// seeking), 1 one byte per system call, 2 at most the bytes still missing per system call.
inline constexpr int READ_BUFFERED = 0;
inline constexpr int READ_BYTEWISE = 1;
inline constexpr int READ_COUNTED = 2;

// What ended the reading loop.
inline constexpr int END_DELIMITER = 0; // the delimiter, or the count reached
inline constexpr int END_INPUT = 1;     // end of file
inline constexpr int END_ERROR = 2;     // a read error, errno kept
inline constexpr int END_SIGNAL = 3;    // a signal ended the read; nothing is assigned
inline constexpr int END_TIMEOUT = 4;   // the time-out passed; the partial text is assigned

// The terminal attributes read found, put back on every way out of the builtin.
class tty_modes_restorer {
public:
  tty_modes_restorer() = default;
  tty_modes_restorer(const tty_modes_restorer &) = delete;
  tty_modes_restorer &operator=(const tty_modes_restorer &) = delete;
  ~tty_modes_restorer() { restore(); }

  // Saves fd's attributes into *saved and keeps them for restore; false when fd has none.
  bool save(int fd, struct termios *saved) {
    if (ttgetattr(fd, &saved_) < 0)
      return false;
    *saved = saved_;
    fd_ = fd;
    return true;
  }
  void restore() {
    if (fd_ < 0)
      return;
    ttsetattr(fd_, &saved_);
    fd_ = -1;
  }

private:
  struct termios saved_ {};
  int fd_ = -1;
};

// The source of one run of read: the descriptor, how it is read, the time limit, and what a
// signal does to the read.
struct read_input {
  read_input() = default;
  read_input(const read_input &) = delete;
  read_input &operator=(const read_input &) = delete;
  ~read_input() { finish(); }

  // What was read ahead goes back to the descriptor, or with hold stays in read_ahead for the
  // next read of it. Runs once, right after the reading loop or on the way out of a jump.
  void finish() {
    if (finished)
      return;
    finished = true;
    if (hold) {
      read_ahead.fd = fd;
      read_ahead.pos = pos;
      read_ahead.len = len;
      read_ahead.busy = false;
    } else if (mode == READ_BUFFERED && pos < len) {
      lseek(fd, -static_cast<off_t>(len - pos), SEEK_CUR);
    }
    read_ahead.quiet = true;
  }

  // Reads on in read_ahead's buffer, keeping what is left for the next read of fd.
  void take_read_ahead(bool resume) {
    hold = true;
    buf = read_ahead.data;
    if (resume) {
      pos = read_ahead.pos;
      len = read_ahead.len;
    }
    // While this read runs the offset is right whenever the buffer is empty, which is the
    // only time a trap can run.
    read_ahead.fd = -1;
    read_ahead.pos = read_ahead.len = 0;
    read_ahead.busy = true;
  }

  int fd = 0;
  int mode = READ_BUFFERED;
  // A trapped signal ends the read (POSIX mode, or a time-out is set) instead of running its
  // trap and reading on.
  bool signal_ends = false;
  bool has_deadline = false;
  bool hold = false;
  bool finished = false;
  struct timespec deadline {};
  tty_modes_restorer *tty = nullptr;
  // The signal that ended the read.
  int lastsig = 0;
  // The bytes read and not used yet: read ahead in buffered mode, else only bytes that are
  // part of the requested count.
  char own[8192];
  char *buf = own;
  std::size_t pos = 0;
  std::size_t len = 0;
  // The size of the next buffered read: small for the usual short line, growing for long ones.
  std::size_t block = 128;

  // The next byte: 1 with *c set, 0 at end of file, -1 on error (errno set), -END_TIMEOUT or
  // -END_SIGNAL.
  ssize_t next(char *c, std::size_t missing) {
    if (pos < len) {
      *c = buf[pos++];
      return 1;
    }
    return refill(c, missing);
  }

  // Gives back the byte next returned last.
  void unget() { pos--; }

  ssize_t refill(char *c, std::size_t missing) {
    pos = len = 0;
    for (;;) {
      if (has_deadline) {
        int w = wait_for_input();
        if (w != 1)
          return -w;
      }
      std::size_t want = 1;
      if (hold)
        want = sizeof read_ahead.data;
      else if (mode == READ_BUFFERED)
        want = block;
      else if (mode == READ_COUNTED && !posixly_correct)
        want = missing < sizeof own ? missing : sizeof own;
      ssize_t n = ::read(fd, buf, want ? want : 1);
      if (n > 0) {
        len = static_cast<std::size_t>(n);
        pos = 1;
        *c = buf[0];
        if (mode == READ_BUFFERED && block < sizeof own)
          block *= 2;
        return 1;
      }
      if (n == 0 || errno != EINTR)
        return n;
      if (act_on_signals())
        return -END_SIGNAL;
    }
  }

  // Acts on what the signal handlers recorded. A fatal signal or an interrupt leaves through
  // the quit check, with the terminal restored first; a trapped signal runs its trap and, when
  // it ends the read, gives true.
  bool act_on_signals() {
    if (terminating_signal || interrupt_state) {
      if (tty)
        tty->restore();
      quit_check();
    }
    int sig = trapped_signal_received;
    if (sig == 0)
      return false;
    if (!signal_ends) {
      run_pending_traps();
      return false;
    }
    lastsig = sig;
    run_pending_traps();
    check_termsig();
    return true;
  }

  // Waits until fd has input, the time limit passes or a signal that ends the read arrives:
  // 1, END_TIMEOUT or END_SIGNAL.
  int wait_for_input() {
    for (;;) {
      struct timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      struct timespec left = {deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
      if (left.tv_nsec < 0) {
        left.tv_nsec += 1000000000L;
        left.tv_sec--;
      }
      if (left.tv_sec < 0)
        return END_TIMEOUT;
      struct pollfd p[2] = {{fd, POLLIN, 0}, {signal_pipe_read_fd, POLLIN, 0}};
      int n = ppoll(p, signal_pipe_read_fd >= 0 ? 2 : 1, &left, nullptr);
      if (n < 0 && errno != EINTR)
        return 1; // the read reports the descriptor's trouble
      if (n > 0 && (p[1].revents & POLLIN))
        drain_signal_pipe();
      if ((n < 0 || (n > 0 && p[1].revents)) && act_on_signals())
        return END_SIGNAL;
      if (n > 0 && p[0].revents)
        return 1;
    }
  }
};

// A character that may need more bytes: reads them while the bytes so far are an incomplete
// multibyte sequence, at most as many as a character can have. A byte that makes the sequence
// invalid is not part of it: it goes back for the reading loop to look at (it may be the
// delimiter, a backslash or a byte that needs quoting). Returns the result of the last read
// (1 when the character ended).
ssize_t read_mbchar(read_input &in, std::string &text, char first, bool skip_ctlesc,
                    bool skip_ctlnul, bool &saw_escape) {
  char mb[MB_LEN_MAX + 1];
  std::size_t len = 0;
  mb[len++] = first;
  ssize_t n = 1;
  while (len < static_cast<std::size_t>(MB_CUR_MAX)) {
    char c;
    n = in.next(&c, 1);
    if (n <= 0)
      break;
    mb[len++] = c;
    std::mbstate_t state{};
    std::size_t r = std::mbrlen(mb, len, &state);
    if (r == static_cast<std::size_t>(-1)) {
      in.unget();
      len--;
      break;
    }
    if (r != static_cast<std::size_t>(-2))
      break;
  }
  for (std::size_t i = 1; i < len; i++) {
    if ((mb[i] == quote_escape_char && !skip_ctlesc) ||
        (mb[i] == quoted_null_char && !skip_ctlnul)) {
      saw_escape = true;
      text += quote_escape_char;
    }
    text += mb[i];
  }
  return n;
}

// Assigns one name: name[subscript] as an array element, anything else as a variable. Null
// when the assignment did not happen (readonly, not assignable, a bad subscript).
shell_variable *bind_read_variable(const std::string &name, std::string_view value) {
  const bool element = name.find('[') != std::string::npos && valid_array_reference(name);
  shell_variable *v =
      element ? assign_array_element(name, value, 0) : bind_variable(name, value, 0);
  if (v == nullptr || readonly_p(v) || noassign_p(v))
    return nullptr;
  return v;
}

bool valid_read_name(const std::string &name) {
  if (legal_identifier(name) ||
      (name.find('[') != std::string::npos && valid_array_reference(name)))
    return true;
  sh_invalidid(name.c_str());
  return false;
}

// The separators that are not white space.
std::string nonwhite_separators(const std::string &ifs_chars) {
  std::string r;
  for (char c : ifs_chars)
    if (c != ' ' && c != '\t' && c != '\n')
      r += c;
  return r;
}

std::string unquoted(std::string text, bool saw_escape) {
  return saw_escape ? dequote_string(text) : text;
}

// The fields of text into the indexed array name, from index 0.
int assign_read_array(const char *name, const std::string &text, const std::string &ifs_chars,
                      bool saw_escape) {
  if (!legal_identifier(name)) {
    sh_invalidid(name);
    return EXIT_FAILURE;
  }
  shell_variable *var = find_or_make_array_variable(name, FMAV_REFUSE_READONLY);
  if (var == nullptr)
    return EXIT_FAILURE;
  if (assoc_p(var)) {
    builtin_error("%s: cannot convert associative to indexed array", name);
    return EXIT_FAILURE;
  }
  var->attributes &= ~ATTR_INVISIBLE;
  array_flush(array_cell(var));
  std::unique_ptr<word_list> words = list_string(text, ifs_chars, 0);
  if (words) {
    if (saw_escape)
      dequote_list(words.get());
    else
      word_list_remove_quoted_nulls(words.get());
  }
  assign_array_var_from_word_list(var, words.get(), 0);
  return EXIT_SUCCESS;
}

// The text split over the names: each but the last takes a field, the last the rest. The first
// name was checked before anything was read.
int assign_read_names(word_list *list, const std::string &text, const std::string &ifs_chars,
                      bool saw_escape) {
  const word_list *const first = list;
  std::string_view rest = text;
  if (!ifs_chars.empty()) {
    std::size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t' || rest[i] == '\n') &&
           ifs_chars.find(rest[i]) != std::string::npos)
      i++;
    rest.remove_prefix(i);
  }
  for (; list->next; list = list->next.get()) {
    const std::string &name = list->word->text;
    if (list != first && !valid_read_name(name))
      return EXIT_FAILURE;
    std::optional<std::string> field = get_word_from_string(&rest, ifs_chars, nullptr);
    shell_variable *v =
        bind_read_variable(name, field ? unquoted(std::move(*field), saw_escape) : std::string());
    if (v == nullptr)
      return EXIT_FAILURE;
    stupidly_hack_special_variables(name);
    v->attributes &= ~ATTR_INVISIBLE;
  }

  const std::string &name = list->word->text;
  if (list != first && !valid_read_name(name))
    return EXIT_FAILURE;
  shell_variable *v;
  if (!saw_escape && rest.find_first_of(nonwhite_separators(ifs_chars)) == std::string_view::npos) {
    // Only white space separates fields here: the rest without its trailing IFS white space is
    // what either rule gives, without splitting off the first field to see.
    while (rest.size() > 1 && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\n') &&
           ifs_chars.find(rest.back()) != std::string::npos)
      rest.remove_suffix(1);
    v = bind_read_variable(name, rest);
  } else {
    std::string last;
    if (!rest.empty()) {
      std::string_view whole = rest;
      std::optional<std::string> field = get_word_from_string(&rest, ifs_chars, nullptr);
      if (rest.empty()) {
        last = field ? std::move(*field) : std::string();
      } else {
        last = whole;
        strip_trailing_ifs_whitespace(last, ifs_chars, saw_escape);
      }
    }
    v = bind_read_variable(name, unquoted(std::move(last), saw_escape));
  }
  if (v == nullptr)
    return EXIT_FAILURE;
  stupidly_hack_special_variables(name);
  v->attributes &= ~ATTR_INVISIBLE;
  return EXIT_SUCCESS;
}

// Whether a read of fd may keep what it reads ahead for the next one: a file this shell opened
// and has not passed on, and that nothing the shell writes without a redirection (standard
// output and error, the trace) can change while its bytes are held.
bool may_read_ahead(int fd) {
  if (read_ahead.busy || !read_ahead_owned(fd) || echo_command_at_execute)
    return false;
  struct stat st;
  if (fstat(fd, &st) < 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
    return false;
  for (int out = 1; out <= 2; out++) {
    struct stat ost;
    if (fstat(out, &ost) == 0 && ost.st_dev == st.st_dev && ost.st_ino == st.st_ino)
      return false;
  }
  return true;
}

// A time-out argument: seconds and microseconds, both non-negative; false for anything else.
bool parse_timeout(const char *text, long *sec, long *usec) {
  if (!uconvert(text, sec, usec) || *sec < 0 || *usec < 0)
    return false;
  // The sign belongs to the seconds alone, so "-0.5" would pass as half a second.
  return !(text[0] == '-' && (*sec != 0 || *usec != 0));
}

} // namespace

bool read_fd_argument(const char *arg, int *fd) {
  std::intmax_t n;
  if (!legal_number(arg, &n) || n < 0 || n > INT_MAX) {
    builtin_error("%s: invalid file descriptor specification", arg);
    return false;
  }
  *fd = static_cast<int>(n);
  if (!sh_validfd(*fd)) {
    builtin_error("%d: invalid file descriptor: %s", *fd, std::strerror(errno));
    return false;
  }
  return true;
}

int read_builtin(word_list *list) {
  bool raw = false, silent = false, ignore_delim = false;
  int nchars = 0;
  int fd = 0;
  unsigned char delim = '\n';
  const char *arrayname = nullptr;
  const char *prompt = nullptr;
  bool have_timeout = false;
  long tmsec = 0, tmusec = 0;

  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "ersa:d:i:n:p:t:u:N:")) != -1) {
    switch (opt) {
    case 'r':
      raw = true;
      break;
    case 's':
      silent = true;
      break;
    case 'e':
    case 'i':
      // Line editing is not built into this shell: the line is read as without -e.
      break;
    case 'a':
      arrayname = list_optarg;
      break;
    case 'p':
      prompt = list_optarg;
      break;
    case 't':
      if (!parse_timeout(list_optarg, &tmsec, &tmusec)) {
        builtin_error("%s: invalid timeout specification", list_optarg);
        return EXIT_FAILURE;
      }
      have_timeout = true;
      break;
    case 'n':
    case 'N': {
      std::intmax_t n;
      if (!legal_number(list_optarg, &n) || n < 0 || n > INT_MAX) {
        sh_invalidnum(list_optarg);
        return EXIT_FAILURE;
      }
      nchars = static_cast<int>(n);
      ignore_delim = opt == 'N';
      break;
    }
    case 'u':
      if (!read_fd_argument(list_optarg, &fd))
        return EXIT_FAILURE;
      break;
    case 'd':
      delim = static_cast<unsigned char>(list_optarg[0]);
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;

  // -t 0 only asks whether input is waiting.
  if (have_timeout && tmsec == 0 && tmusec == 0)
    return input_avail(fd) > 0 ? EXIT_SUCCESS : EXIT_FAILURE;

  if (list && !legal_identifier(list->word->text) && !valid_array_reference(list->word->text)) {
    sh_invalidid(list->word->text.c_str());
    return EXIT_FAILURE;
  }

  if (ignore_delim)
    delim = 0xff;
  const std::string ifs_chars = ignore_delim ? std::string() : getifs();
  const bool skip_ctlesc = ifs_chars.find(quote_escape_char) != std::string::npos;
  const bool skip_ctlnul = ifs_chars.find(quoted_null_char) != std::string::npos;

  if (!have_timeout) {
    const std::string *tmout = get_variable_value(find_variable(tmout_lookup));
    if (tmout && uconvert(*tmout, &tmsec, &tmusec) && tmsec >= 0 && tmusec >= 0)
      have_timeout = tmsec != 0 || tmusec != 0;
  }

  // The script's own input: what the shell read ahead goes back first, so that read
  // continues right after the command being run.
  if (interactive_shell == 0 && default_buffered_input >= 0 && fd_is_yosk_input(fd))
    sync_buffered_stream(fd);

  // Bytes held from the last read of fd are valid: anything else that could have used the
  // descriptor since gave them back first.
  const bool resume = !read_ahead.busy && read_ahead.fd == fd;
  const bool was_quiet = read_ahead.quiet;
  if (!resume)
    read_ahead_sync();

  // A terminal cannot seek, so a descriptor that can is no terminal.
  const bool seekable = resume || lseek(fd, 0, SEEK_CUR) >= 0;
  const bool unbuffered = !seekable && errno == ESPIPE;
  const bool is_tty = !seekable && isatty(fd);
  if (!is_tty) {
    prompt = nullptr;
    silent = false;
  }
  struct stat st;
  if (have_timeout && (resume || fstat(fd, &st) < 0 || S_ISREG(st.st_mode)))
    have_timeout = false;

  read_input in;
  in.fd = fd;
  if (resume || (was_quiet && seekable && may_read_ahead(fd)))
    in.take_read_ahead(resume);
  in.signal_ends = posixly_correct || have_timeout;
  if (have_timeout) {
    in.has_deadline = true;
    clock_gettime(CLOCK_MONOTONIC, &in.deadline);
    in.deadline.tv_sec += tmsec + tmusec / 1000000;
    in.deadline.tv_nsec += (tmusec % 1000000) * 1000;
    if (in.deadline.tv_nsec >= 1000000000L) {
      in.deadline.tv_nsec -= 1000000000L;
      in.deadline.tv_sec++;
    }
  }

  tty_modes_restorer tty;
  if (is_tty) {
    in.tty = &tty;
    struct termios ttattrs;
    if (nchars > 0 || delim != '\n') {
      if (tty.save(fd, &ttattrs) &&
          (silent ? ttfd_cbreak(fd, &ttattrs) : ttfd_onechar(fd, &ttattrs)) < 0)
        sh_ttyerror(1);
    } else if (silent) {
      if (tty.save(fd, &ttattrs) && ttfd_noecho(fd, &ttattrs) < 0)
        sh_ttyerror(1);
    }
  }

  if (!unbuffered)
    in.mode = READ_BUFFERED;
  else if (nchars > 0 && !is_tty && ignore_delim)
    in.mode = READ_COUNTED;
  else
    in.mode = READ_BYTEWISE;

  if (prompt) {
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
  }

  std::string text;
  std::optional<std::string> ps2;
  bool print_ps2 = false, pass_next = false, saw_escape = false;
  int nr = 0;
  int end = END_DELIMITER;
  int read_errno = 0;
  const bool multibyte = locale_mb_cur_max > 1;
  // The bytes that need a look of their own; runs of other bytes are copied whole when no
  // count is kept.
  bool stops[256] = {};
  stops[0] = stops[static_cast<unsigned char>(quote_escape_char)] =
      stops[static_cast<unsigned char>(quoted_null_char)] = true;
  if (!raw)
    stops[static_cast<unsigned char>('\\')] = true;
  if (!ignore_delim)
    stops[delim] = true;
  for (;;) {
    if (nchars == 0 && !pass_next && in.pos < in.len) {
      std::size_t run = in.pos;
      while (run < in.len && !stops[static_cast<unsigned char>(in.buf[run])])
        run++;
      text.append(in.buf + in.pos, run - in.pos);
      in.pos = run;
      if (run == in.len)
        continue;
    }
    if (print_ps2) {
      if (!ps2) {
        const std::string *v = get_string_value("PS2");
        ps2 = v ? *v : std::string();
      }
      std::fprintf(stderr, "%s", ps2->c_str());
      std::fflush(stderr);
      print_ps2 = false;
    }
    char c;
    ssize_t r = in.next(&c, static_cast<std::size_t>(nchars - nr));
    if (r <= 0) {
      if (r == 0)
        end = END_INPUT;
      else if (r == -END_TIMEOUT || r == -END_SIGNAL)
        end = static_cast<int>(-r);
      else {
        read_errno = errno;
        end = read_errno == EINTR ? END_SIGNAL : END_ERROR;
      }
      break;
    }

    if (pass_next) {
      pass_next = false;
      if (c == '\n') {
        if (!skip_ctlesc && !text.empty())
          text.pop_back();
        if (interactive && is_tty && !raw)
          print_ps2 = true;
        continue;
      }
    } else {
      if (c == '\\' && !raw) {
        pass_next = true;
        if (!skip_ctlesc) {
          saw_escape = true;
          text += quote_escape_char;
        }
        continue;
      }
      if (!ignore_delim && static_cast<unsigned char>(c) == delim)
        break;
      if (c == '\0' && delim != '\0')
        continue;
    }

    if ((c == quote_escape_char && !skip_ctlesc) || (c == quoted_null_char && !skip_ctlnul)) {
      saw_escape = true;
      text += quote_escape_char;
    }
    text += c;

    if (nchars > 0 && multibyte && static_cast<unsigned char>(c) >= 0x80) {
      std::mbstate_t state{};
      if (std::mbrlen(&c, 1, &state) == static_cast<std::size_t>(-2)) {
        r = read_mbchar(in, text, c, skip_ctlesc, skip_ctlnul, saw_escape);
        if (r < 0) {
          end = r == -END_TIMEOUT || r == -END_SIGNAL ? static_cast<int>(-r) : END_ERROR;
          read_errno = errno;
          break;
        }
      }
    }
    nr++;
    if (nchars > 0 && nr >= nchars)
      break;
  }

  in.finish();
  tty.restore();
  if (end == END_ERROR) {
    builtin_error("read error: %d: %s", fd, std::strerror(read_errno));
    return EXIT_FAILURE;
  }
  if (end == END_SIGNAL)
    return 128 + (in.lastsig ? in.lastsig : SIGINT);

  int retval = end == END_TIMEOUT ? 128 + SIGALRM : end == END_INPUT ? EXIT_FAILURE : 0;

  int status;
  if (arrayname) {
    status = assign_read_array(arrayname, text, ifs_chars, saw_escape);
  } else if (list == nullptr) {
    shell_variable *v = bind_variable("REPLY", unquoted(std::move(text), saw_escape), 0);
    if (v)
      v->attributes &= ~ATTR_INVISIBLE;
    status = v && !readonly_p(v) && !noassign_p(v) ? EXIT_SUCCESS : EXIT_FAILURE;
  } else {
    status = assign_read_names(list, text, ifs_chars, saw_escape);
  }
  return status != EXIT_SUCCESS ? status : retval;
}
