// The terminal under the editor: raw mode through termios, capabilities through terminfo,
// window size, the signals caught during a read, and reading keys (waiting with poll on the
// terminal and a signal pipe, so that a signal wakes the wait).
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termcap.h>
#include <termios.h>
#include <unistd.h>

#include "lib/skarvel/sk_internal.h"
#include "variables.h"

using namespace skarvel_internal;

std::FILE *sk_instream = nullptr;
std::FILE *sk_outstream = nullptr;
std::optional<std::string> sk_terminal_name;
int sk_catch_signals = 1;
int sk_catch_sigwinch = 1;
sk_vintfunc_t sk_prep_term_function = sk_prep_terminal;
sk_voidfunc_t sk_deprep_term_function = sk_deprep_terminal;
sk_hook_func_t sk_signal_event_hook = nullptr;

// Set once poll or read fails or the input ends; the key reader here sets it but does not clear
// it.
bool skarvel_internal::eof_seen = false;
// Also true for a key taken from unread_keys, not just for macro text.
bool skarvel_internal::last_key_from_macro = false;
// While non-null, read_key_timeout appends the keys it returns to this string.
std::string *skarvel_internal::key_recorder = nullptr;

namespace {

// The terminal's modes before the editor changed them.
struct termios saved_modes;
// saved_modes holds the modes to put back.
bool terminal_prepped = false;
// Remembered so that the modes go back to the same descriptor even if sk_instream changes in
// between.
int prepped_fd = -1;

// The signal pipe: handlers write one byte, the key wait polls the read end.
int signal_pipe[2] = {-1, -1};
// The last caught signal not yet acted on, and a window-size change.
volatile std::sig_atomic_t pending_signal = 0;
// Kept apart from pending_signal so that a resize does not overwrite a signal still waiting to be
// handled.
volatile std::sig_atomic_t pending_winch = 0;

// Signals caught while reading a line, and the actions they had before.
constexpr int caught_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                  SIGALRM, SIGTSTP, SIGTTIN, SIGTTOU};
struct sigaction old_actions[NSIG];
// Indexed by signal number; true means old_actions holds the action to restore for that signal.
bool installed[NSIG];

// Keys put back, read before the terminal.
std::deque<int> unread_keys;
// Macro text being read as keys, and the position in it.
std::string macro_text;
std::size_t macro_pos = 0;

// The output buffer.
std::string out_buffer;

// Window size.
int screen_cols = 80;
int screen_rows = 24;
// Once true, the co and li values from the terminal description no longer change the size.
bool size_known = false;

// Terminal capabilities, from terminfo when the terminal type is known.
bool caps_loaded = false;
struct capability {
  const char *name;
  std::string value;
  bool present;
};
// find_cap searches this table alone, so a capability not listed here is reported as absent even
// when the terminal has it.
capability caps[] = {{"ce", "", false}, {"cd", "", false}, {"cl", "", false},
                     {"up", "", false}, {"le", "", false}, {"nd", "", false},
                     {"cr", "", false}, {"bl", "", false}, {"vb", "", false},
                     {"ks", "", false}, {"ke", "", false}, {"ho", "", false}};

// Repeated calls are cheap and keep the first pipe. On failure both ends stay -1, and the key wait
// then polls the terminal alone.
void make_signal_pipe() {
  if (signal_pipe[0] >= 0)
    return;
  if (pipe(signal_pipe) != 0) {
    signal_pipe[0] = signal_pipe[1] = -1;
    return;
  }
  for (int fd : signal_pipe) {
    // Non-blocking matters at both ends: a handler must not hang on a full pipe, and
    // drain_signal_pipe relies on read failing once the pipe is empty.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

void drain_signal_pipe() {
  char buf[64];
  if (signal_pipe[0] >= 0)
    while (read(signal_pipe[0], buf, sizeof buf) > 0) {
    }
}

// Does only what is allowed in a handler: set a flag, write a byte, keep errno for the interrupted
// code. The real work waits for check_signals. The flag is set before the write, so a reader woken
// by the byte finds it.
extern "C" void skarvel_signal_handler(int sig) {
  int saved = errno;
  if (sig == SIGWINCH)
    pending_winch = 1;
  else
    pending_signal = sig;
  if (signal_pipe[1] >= 0) {
    char c = 0;
    ssize_t r = write(signal_pipe[1], &c, 1);
    (void)r;
  }
  errno = saved;
}

void load_caps() {
  if (caps_loaded)
    return;
  // Set before the lookup, so a terminal type that fails is not looked up again until
  // sk_reset_terminal clears it.
  caps_loaded = true;
  const char *term = sk_terminal_name ? sk_terminal_name->c_str() : sh_get_env_value("TERM");
  if (term == nullptr || *term == '\0')
    term = "dumb";
  static char buffer[4096];
  if (tgetent(buffer, term) <= 0)
    return;
  for (capability &c : caps) {
    char *v = tgetstr(c.name, nullptr);
    c.present = v != nullptr;
    c.value = v ? v : "";
  }
  if (!size_known) {
    int co = tgetnum("co"), li = tgetnum("li");
    if (co > 0)
      screen_cols = co;
    if (li > 0)
      screen_rows = li;
  }
}

const capability *find_cap(const char *name) {
  load_caps();
  for (const capability &c : caps)
    if (std::strcmp(c.name, name) == 0)
      return &c;
  return nullptr;
}

int out_fd() { return sk_outstream ? fileno(sk_outstream) : STDOUT_FILENO; }
int in_fd() { return sk_instream ? fileno(sk_instream) : STDIN_FILENO; }

// Asks the output first, then the input, which still gives a size when output is redirected. A
// reported width of 0 leaves the old size alone; a height of 0 becomes 24.
void query_window_size() {
  struct winsize ws;
  if ((ioctl(out_fd(), TIOCGWINSZ, &ws) == 0 || ioctl(in_fd(), TIOCGWINSZ, &ws) == 0) &&
      ws.ws_col > 0) {
    screen_cols = ws.ws_col;
    screen_rows = ws.ws_row > 0 ? ws.ws_row : 24;
    size_known = true;
  }
}

// Acts on a signal the library caught: the terminal is put back and the signal handed to
// the action it had before; if the process lives on, editing resumes.
void act_on_signal(int sig) {
  sk_skarvel_state |= SKS_SIGNAL_HANDLER;
  // Must be read before the cleanup, because sk_deprep_terminal clears terminal_prepped.
  bool reading = terminal_prepped;
  sk_cleanup_after_signal();
  if (installed[sig]) {
    // With the old action back and the signal unblocked, raise delivers it at once: a default
    // SIGTERM ends the process here, while a default SIGTSTP stops it and the code goes on from
    // here when continued.
    sigaction(sig, &old_actions[sig], nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = skarvel_signal_handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
  sk_skarvel_state &= ~SKS_SIGNAL_HANDLER;
  if (sk_signal_event_hook)
    sk_signal_event_hook();
  if (reading) {
    // An interrupt discards the line being edited; after the other signals the same text is drawn
    // again.
    if (sig == SIGINT) {
      sk_free_line_state();
      sk_line_buffer.clear();
      sk_point = sk_end = sk_mark = 0;
    }
    if (sk_prep_term_function)
      sk_prep_term_function(1);
    display_reset();
    sk_redisplay();
  }
}

void act_on_winch() {
  // Cleared before the work, so a resize arriving meanwhile sets it again and is handled on the
  // next check.
  pending_winch = 0;
  sk_resize_terminal();
  if (installed[SIGWINCH] && old_actions[SIGWINCH].sa_handler != SIG_DFL &&
      old_actions[SIGWINCH].sa_handler != SIG_IGN) {
    if (old_actions[SIGWINCH].sa_flags & SA_SIGINFO)
      old_actions[SIGWINCH].sa_sigaction(SIGWINCH, nullptr, nullptr);
    else
      old_actions[SIGWINCH].sa_handler(SIGWINCH);
  }
}

// Acts on whatever signals arrived; true when something happened.
bool check_signals() {
  bool any = false;
  if (pending_winch) {
    act_on_winch();
    any = true;
  }
  if (int sig = pending_signal) {
    // Taken and cleared first, so a signal arriving while this one is handled is not lost.
    pending_signal = 0;
    act_on_signal(sig);
    any = true;
  }
  return any;
}

} // namespace

// Sets no pending flag, so the key wait finds nothing to act on and runs sk_signal_event_hook
// instead.
void sk_signal_wakeup() {
  if (signal_pipe[1] >= 0) {
    char c = 0;
    ssize_t r = write(signal_pipe[1], &c, 1);
    (void)r;
  }
}

// If the library has no handler installed for sig, act_on_signal does not raise it again; it still
// cleans up, runs the hook and redraws.
void sk_record_signal(int sig) { skarvel_signal_handler(sig); }

// Pair each call with remove_signal_handlers: a second call in a row would save the library's own
// handler as the old action.
void skarvel_internal::install_signal_handlers() {
  make_signal_pipe();
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = skarvel_signal_handler;
  sigemptyset(&sa.sa_mask);
  if (sk_catch_signals)
    for (int sig : caught_signals) {
      struct sigaction old;
      // The action is looked at before it is changed, so a signal the process was started ignoring
      // stays ignored.
      if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
        continue;
      sigaction(sig, &sa, &old_actions[sig]);
      installed[sig] = true;
    }
  if (sk_catch_sigwinch && sigaction(SIGWINCH, &sa, &old_actions[SIGWINCH]) == 0)
    installed[SIGWINCH] = true;
}

void skarvel_internal::remove_signal_handlers() {
  for (int sig = 1; sig < NSIG; sig++)
    if (installed[sig]) {
      sigaction(sig, &old_actions[sig], nullptr);
      installed[sig] = false;
    }
}

bool skarvel_internal::input_is_terminal() { return isatty(in_fd()) != 0; }

void sk_prep_terminal(int meta) {
  int fd = in_fd();
  // A second call must not get past here, or the editing modes would be saved as the original
  // ones.
  if (terminal_prepped || !isatty(fd))
    return;
  struct termios t;
  if (tcgetattr(fd, &t) != 0)
    return;
  saved_modes = t;
  // ISIG stays on, so C-c still arrives as a signal rather than a key. With ICRNL off below,
  // Return reads as 13, not 10, and with IXON off C-s and C-q reach the editor.
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  if (meta)
    t.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // TCSADRAIN lets written output finish first and keeps input already typed ahead.
  while (tcsetattr(fd, TCSADRAIN, &t) != 0)
    if (errno != EINTR)
      return;
  terminal_prepped = true;
  prepped_fd = fd;
}

void sk_deprep_terminal() {
  if (!terminal_prepped)
    return;
  flush_output();
  while (tcsetattr(prepped_fd, TCSADRAIN, &saved_modes) != 0)
    if (errno != EINTR)
      break;
  terminal_prepped = false;
}

void sk_cleanup_after_signal() {
  if (sk_skarvel_state & SKS_READING_LINE) {
    move_to_display_end();
    output("\r\n");
    flush_output();
    display_reset();
  }
  if (sk_deprep_term_function)
    sk_deprep_term_function();
}

void sk_reset_terminal(const char *terminal_name) {
  if (terminal_name)
    sk_terminal_name = std::string(terminal_name);
  else
    sk_terminal_name.reset();
  // Forces a reload for the new type; the window size is asked for last, so the kernel's answer
  // wins over the description's.
  caps_loaded = false;
  load_caps();
  query_window_size();
}

void sk_set_screen_size(int rows, int cols) {
  if (rows > 0)
    screen_rows = rows;
  if (cols > 0)
    screen_cols = cols;
  size_known = true;
  display_resized();
}

void sk_get_screen_size(int *rows, int *cols) {
  load_caps();
  if (!size_known)
    query_window_size();
  if (rows)
    *rows = screen_rows;
  if (cols)
    *cols = screen_cols;
}

void sk_resize_terminal() {
  query_window_size();
  sh_set_lines_and_columns(screen_rows, screen_cols);
  display_resized();
}

// The pointer refers to the table's own string, so it holds only until the capabilities are loaded
// again.
const char *sk_get_termcap(const char *cap) {
  const capability *c = find_cap(cap);
  return c && c->present ? c->value.c_str() : nullptr;
}

int skarvel_internal::screen_width() {
  if (!size_known) {
    load_caps();
    query_window_size();
  }
  return screen_cols > 1 ? screen_cols : 80;
}

int skarvel_internal::screen_height() {
  // Called for its side effect of finding out the size.
  screen_width();
  return screen_rows;
}

void skarvel_internal::output(std::string_view text) { out_buffer.append(text); }

void skarvel_internal::output_cap(const char *cap, const char *fallback) {
  const capability *c = find_cap(cap);
  if (c && c->present) {
    // Padding is not wanted on a pseudo-terminal or a modern terminal; drop $<..> marks.
    const std::string &v = c->value;
    for (std::size_t i = 0; i < v.size(); i++) {
      if (v[i] == '$' && i + 1 < v.size() && v[i + 1] == '<') {
        std::size_t e = v.find('>', i);
        if (e != std::string::npos) {
          // Lands on the '>', which the loop's i++ then passes: in "ab$<5>c", i goes from 2 to 5
          // and copying resumes at 'c'. A mark with no '>' is copied as it stands.
          i = e;
          continue;
        }
      }
      out_buffer += v[i];
    }
  } else if (fallback) {
    out_buffer += fallback;
  }
}

void skarvel_internal::flush_output() {
  if (out_buffer.empty())
    return;
  std::FILE *f = sk_outstream ? sk_outstream : stdout;
  std::fwrite(out_buffer.data(), 1, out_buffer.size(), f);
  std::fflush(f);
  out_buffer.clear();
}

void skarvel_internal::ring_bell() {
  int style = bell_style();
  if (style == BELL_NONE)
    return;
  if (style == BELL_VISIBLE && sk_get_termcap("vb"))
    output_cap("vb", nullptr);
  else
    output("\a");
}

void skarvel_internal::unread_key(int key) { unread_keys.push_front(key); }

// New text goes ahead of what is still unread: with "bc" left of a macro, pushing "xy" gives
// "xybc", so a macro started inside another finishes first.
int sk_push_macro_input(std::string text) {
  if (macro_pos < macro_text.size())
    text += macro_text.substr(macro_pos);
  macro_text = std::move(text);
  macro_pos = 0;
  return 0;
}

int skarvel_internal::keys_pending() {
  return static_cast<int>(unread_keys.size() + (macro_text.size() - macro_pos));
}

namespace {

// Takes put-back keys first, then macro text, then the terminal. Buffered output is flushed only
// before turning to the terminal, so the screen is current when the user has to type.
int read_key_inner(int milliseconds) {
  last_key_from_macro = true;
  if (!unread_keys.empty()) {
    int k = unread_keys.front();
    unread_keys.pop_front();
    return k;
  }
  if (macro_pos < macro_text.size())
    return static_cast<unsigned char>(macro_text[macro_pos++]);
  macro_text.clear();
  macro_pos = 0;
  last_key_from_macro = false;
  flush_output();
  make_signal_pipe();
  int fd = in_fd();
  for (;;) {
    // Catches signals that came before the wait. One arriving between this check and poll has left
    // a byte in the pipe, so poll returns at once.
    if (check_signals())
      continue;
    struct pollfd fds[2];
    fds[0] = {fd, POLLIN, 0};
    fds[1] = {signal_pipe[0], POLLIN, 0};
    int n = poll(fds, signal_pipe[0] >= 0 ? 2 : 1, milliseconds);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      eof_seen = true;
      return KEY_EOF;
    }
    if (n == 0)
      return KEY_TIMEOUT;
    if (signal_pipe[0] >= 0 && (fds[1].revents & POLLIN)) {
      drain_signal_pipe();
      if (!check_signals() && sk_signal_event_hook)
        sk_signal_event_hook();
      continue;
    }
    // Hang-up and error also lead to read, whose result of 0 or failure turns them into end of
    // input.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      unsigned char c;
      ssize_t r = read(fd, &c, 1);
      if (r == 1)
        return c;
      if (r < 0 && (errno == EINTR || errno == EAGAIN))
        continue;
      eof_seen = true;
      return KEY_EOF;
    }
  }
}

} // namespace

int skarvel_internal::read_key_timeout(int milliseconds) {
  int k = read_key_inner(milliseconds);
  if (key_recorder && k >= 0)
    *key_recorder += static_cast<char>(k);
  return k;
}

// A negative timeout makes poll wait without limit.
int sk_read_key() { return read_key_timeout(-1); }
