// The trap table: the names of the signals and pseudo-signals, the trap each one has, and the
// real signal dispositions kept in step with it, including the resets of a new child.
#include "trap.h"

#include <libintl.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "flags.h"
#include "general.h"
#include "shell.h"
#include "unwind_prot.h"

#define _(s) gettext(s)

trap_slot trap_list[BASE_NSIG];
int sigmodes[BASE_NSIG];
volatile std::sig_atomic_t pending_traps[NSIG];

namespace {

// The disposition the shell inherited for each signal, once it has been looked up.
struct original_disposition {
  bool known = false;
  sig_handler_t handler = SIG_DFL;
};
original_disposition original_signals[NSIG];

bool is_pseudo_signal(int sig) { return sig == TRAP_EXIT || sig >= NSIG; }

constexpr bool valid_slot(int sig) { return sig >= 0 && sig < BASE_NSIG; }

constexpr bool valid_signal(int sig) { return sig > 0 && sig < NSIG; }

// The number of signals (not pseudo-signals) whose slot is marked trapped, kept by the two
// functions below, which make every change of that mark: a program start asks whether there is
// any.
int trapped_signals = 0;

void mark_trapped(int sig) {
  if (valid_signal(sig) && !(sigmodes[sig] & SIG_TRAPPED))
    trapped_signals++;
  sigmodes[sig] |= SIG_TRAPPED;
}

void clear_trapped(int sig) {
  if (valid_signal(sig) && (sigmodes[sig] & SIG_TRAPPED))
    trapped_signals--;
  sigmodes[sig] &= ~SIG_TRAPPED;
}

// The platform's names of the signals that have fixed numbers.
struct fixed_name {
  int signum;
  const char *name;
};
constexpr fixed_name fixed_signal_names[] = {
    {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},
    {SIGILL, "SIGILL"},       {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"},
    {SIGBUS, "SIGBUS"},       {SIGFPE, "SIGFPE"},   {SIGKILL, "SIGKILL"},
    {SIGUSR1, "SIGUSR1"},     {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"},
    {SIGPIPE, "SIGPIPE"},     {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"},
#ifdef SIGSTKFLT
    {SIGSTKFLT, "SIGSTKFLT"},
#endif
    {SIGCHLD, "SIGCHLD"},     {SIGCONT, "SIGCONT"}, {SIGSTOP, "SIGSTOP"},
    {SIGTSTP, "SIGTSTP"},     {SIGTTIN, "SIGTTIN"}, {SIGTTOU, "SIGTTOU"},
    {SIGURG, "SIGURG"},       {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"},
    {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGWINCH, "SIGWINCH"},
    {SIGIO, "SIGIO"},
#ifdef SIGPWR
    {SIGPWR, "SIGPWR"},
#endif
    {SIGSYS, "SIGSYS"},
};

// A name made at compile time: a prefix followed by a decimal number, or the prefix, a number
// and a closing text ("SIGJUNK(32)").
struct numbered_name {
  char text[16] = {};
};

template <std::size_t N>
constexpr std::array<numbered_name, N> numbered_names(std::string_view prefix,
                                                      std::string_view suffix) {
  std::array<numbered_name, N> names{};
  for (std::size_t n = 0; n < N; n++) {
    std::size_t at = 0;
    for (char c : prefix)
      names[n].text[at++] = c;
    char digits[4] = {};
    std::size_t count = 0;
    std::size_t v = n;
    do {
      digits[count++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (count)
      names[n].text[at++] = digits[--count];
    for (char c : suffix)
      names[n].text[at++] = c;
  }
  return names;
}

// The names of the real-time signals counted from each end of their range, and of the numbers
// the platform gives no name; kept in the program's read-only data, so a start builds none of
// them.
constexpr auto rtmin_names = numbered_names<NSIG>("SIGRTMIN+", "");
constexpr auto rtmax_names = numbered_names<NSIG>("SIGRTMAX-", "");
constexpr auto junk_names = numbered_names<NSIG>("SIGJUNK(", ")");

// The fixed names by signal number, empty where the platform has none. The text is held in
// the table itself, which needs no relocation when the program is loaded.
constexpr std::array<numbered_name, NSIG> fixed_names_by_number = [] {
  std::array<numbered_name, NSIG> names{};
  for (const fixed_name &f : fixed_signal_names)
    if (valid_signal(f.signum))
      for (std::size_t i = 0; f.name[i]; i++)
        names[static_cast<std::size_t>(f.signum)].text[i] = f.name[i];
  return names;
}();

// The name of a valid slot: "EXIT", each signal's name, "DEBUG", "ERR", "RETURN". The real-time
// range is named from both of its ends; numbers the platform gives no name are "SIGJUNK(n)".
const char *slot_name(int sig) {
  switch (sig) {
  case TRAP_EXIT:
    return "EXIT";
  case TRAP_DEBUG:
    return "DEBUG";
  case TRAP_ERR:
    return "ERR";
  case TRAP_RETURN:
    return "RETURN";
  }
  const int rtmin = SIGRTMIN, rtmax = SIGRTMAX;
  if (sig >= rtmin && sig <= rtmax) {
    if (sig == rtmin)
      return "SIGRTMIN";
    if (sig == rtmax)
      return "SIGRTMAX";
    if (sig <= rtmin + (rtmax - rtmin) / 2)
      return rtmin_names[static_cast<std::size_t>(sig - rtmin)].text;
    return rtmax_names[static_cast<std::size_t>(rtmax - sig)].text;
  }
  if (const char *name = fixed_names_by_number[static_cast<std::size_t>(sig)].text; *name)
    return name;
  return junk_names[static_cast<std::size_t>(sig)].text;
}

bool names_equal(std::string_view a, std::string_view b, bool any_case) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); i++) {
    unsigned char x = a[i], y = b[i];
    if (x != y && (!any_case || std::tolower(x) != std::tolower(y)))
      return false;
  }
  return true;
}

// The mode bit tests and the changes of one slot.
bool has_mode(int sig, int bits) { return (sigmodes[sig] & bits) != 0; }

// Blocks one signal while the trap table and its handler are changed together.
class [[nodiscard]] signal_blocked {
public:
  explicit signal_blocked(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~signal_blocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  signal_blocked(const signal_blocked &) = delete;
  signal_blocked &operator=(const signal_blocked &) = delete;

private:
  sigset_t old_;
};

// Stores a trap and keeps the mode bits in step. A running trap's command was copied before it
// started, so replacing the slot's text under it is safe; the mark says it happened.
void change_signal(int sig, trap_slot value) {
  bool ignore = value.kind == TRAP_SLOT_IGNORE;
  trap_list[sig] = std::move(value);
  mark_trapped(sig);
  if (ignore)
    sigmodes[sig] |= SIG_IGNORED;
  else
    sigmodes[sig] &= ~SIG_IGNORED;
  if (has_mode(sig, SIG_TRAP_RUNNING))
    sigmodes[sig] |= SIG_CHANGED_WHILE_RUNNING;
}

trap_slot command_slot(std::string_view command) {
  return trap_slot{TRAP_SLOT_COMMAND, std::string(command)};
}

// The inherited disposition, looked up when it is not yet known.
sig_handler_t original_handler(int sig) {
  get_original_signal(sig);
  return valid_signal(sig) ? original_signals[sig].handler : SIG_DFL;
}

// Clears the trap of slot sig and, for a signal, installs the inherited disposition; keep_string
// leaves the command listable (a new subshell).
void reset_or_restore_signal(int sig, bool keep_string) {
  if (!has_mode(sig, SIG_NO_HANDLER_CHANGE))
    set_signal_handler(sig, original_handler(sig));
  if (!keep_string)
    change_signal(sig, trap_slot{});
  clear_trapped(sig);
}

void reset_or_restore_signal_handlers(bool for_exec) {
  // Signals caught before the fork are the parent's to act on. In a forked child every page
  // written costs a fault and a copy, so what is already clear is left unwritten.
  if (catch_flag)
    catch_flag = 0;
  for (int sig = 1; sig < NSIG; sig++)
    if (pending_traps[sig])
      pending_traps[sig] = 0;
  if (has_mode(TRAP_EXIT, SIG_TRAPPED)) {
    sigmodes[TRAP_EXIT] &= ~SIG_TRAPPED;
    if (for_exec)
      trap_list[TRAP_EXIT] = trap_slot{};
  }
  for (int sig = 1; sig < NSIG; sig++) {
    if (has_mode(sig, SIG_TRAPPED)) {
      if (trap_list[sig].kind == TRAP_SLOT_IGNORE)
        set_signal_handler(sig, SIG_IGN);
      else
        reset_or_restore_signal(sig, !for_exec);
    } else if (has_mode(sig, SIG_SPECIAL)) {
      reset_or_restore_signal(sig, !for_exec);
    }
  }
  auto untrap = [](int sig) {
    if (has_mode(sig, SIG_TRAPPED))
      sigmodes[sig] &= ~SIG_TRAPPED;
  };
  if (!function_trace_mode) {
    untrap(TRAP_DEBUG);
    untrap(TRAP_RETURN);
  }
  if (!error_trace_mode)
    untrap(TRAP_ERR);
}

} // namespace

void initialize_traps() {
  for (int i = 0; i < BASE_NSIG; i++) {
    trap_list[i] = trap_slot{};
    sigmodes[i] = 0;
  }
  trapped_signals = 0;
  for (int i = 0; i < NSIG; i++) {
    pending_traps[i] = 0;
    original_signals[i] = original_disposition{};
  }
  catch_flag = 0;
  trapped_signal_received = 0;

  get_original_signal(SIGCHLD);
  sigmodes[SIGCHLD] |= SIG_SPECIAL | SIG_NO_HANDLER_CHANGE;
  get_original_signal(SIGINT);
  sigmodes[SIGINT] |= SIG_SPECIAL;
  // SIGQUIT's is recorded when the shell starts ignoring it (initialize_shell_signals).
  sigmodes[SIGQUIT] |= SIG_SPECIAL;
  if (interactive) {
    get_original_signal(SIGTERM);
    sigmodes[SIGTERM] |= SIG_SPECIAL;
  }
}

const char *signal_name(int n) {
  if (!valid_slot(n))
    return _("invalid signal number");
  return slot_name(n);
}

int decode_signal(std::string_view text, int flags) {
  std::intmax_t number;
  if (legal_number(text, &number))
    return number >= 0 && number < NSIG ? static_cast<int>(number) : -1;

  const bool any_case = flags & DSIG_ANY_CASE;
  for (int sig = 0; sig < BASE_NSIG; sig++) {
    std::string_view name = slot_name(sig);
    if (name.substr(0, 3) == "SIG") {
      if (names_equal(text, name.substr(3), any_case))
        return sig;
      if (!(flags & DSIG_SIG_PREFIX))
        continue;
    }
    if (names_equal(text, name, any_case))
      return sig;
  }
  return -1;
}

void set_signal(int sig, std::string_view command) {
  if (!valid_slot(sig))
    return;
  if (is_pseudo_signal(sig)) {
    change_signal(sig, command_slot(command));
    // A fatal signal must still run the EXIT trap of a script.
    if (sig == TRAP_EXIT && interactive_shell == 0)
      initialize_terminating_signals();
    return;
  }
  if (!has_mode(sig, SIG_TRAPPED))
    get_original_signal(sig);
  if (has_mode(sig, SIG_HARD_IGNORED))
    return;
  if (has_mode(sig, SIG_NO_HANDLER_CHANGE)) {
    change_signal(sig, command_slot(command));
    return;
  }
  signal_blocked blocked(sig);
  change_signal(sig, command_slot(command));
  set_signal_handler(sig, trap_handler);
}

void ignore_signal(int sig) {
  if (!valid_slot(sig))
    return;
  if (is_pseudo_signal(sig)) {
    if (!has_mode(sig, SIG_IGNORED))
      change_signal(sig, trap_slot{TRAP_SLOT_IGNORE, {}});
    return;
  }
  get_original_signal(sig);
  if (has_mode(sig, SIG_HARD_IGNORED | SIG_IGNORED))
    return;
  if (!has_mode(sig, SIG_NO_HANDLER_CHANGE))
    set_signal_handler(sig, SIG_IGN);
  change_signal(sig, trap_slot{TRAP_SLOT_IGNORE, {}});
}

void restore_default_signal(int sig) {
  if (!valid_slot(sig))
    return;
  if (is_pseudo_signal(sig)) {
    trap_list[sig] = trap_slot{};
    sigmodes[sig] &= ~(SIG_TRAPPED | SIG_IGNORED);
    if (has_mode(sig, SIG_TRAP_RUNNING))
      sigmodes[sig] |= SIG_CHANGED_WHILE_RUNNING;
    return;
  }
  get_original_signal(sig);
  if (has_mode(sig, SIG_HARD_IGNORED))
    return;
  // The SIGCHLD trap, while it runs, is held as not trapped; removing it still counts.
  bool sigchld_running =
      sig == SIGCHLD && has_mode(sig, SIG_TRAP_RUNNING) && trap_list[sig].kind == TRAP_SLOT_UNKNOWN;
  if (!has_mode(sig, SIG_TRAPPED) && !sigchld_running)
    return;
  if (!has_mode(sig, SIG_NO_HANDLER_CHANGE))
    set_signal_handler(sig, original_signals[sig].handler);
  change_signal(sig, trap_slot{});
  clear_trapped(sig);
}

void set_debug_trap(std::string_view command) { set_signal(TRAP_DEBUG, command); }
void set_error_trap(std::string_view command) { set_signal(TRAP_ERR, command); }
void set_return_trap(std::string_view command) { set_signal(TRAP_RETURN, command); }

void set_aside_trap(int sig, int put_back) {
  if (!valid_slot(sig) || !has_mode(sig, SIG_TRAPPED) || trap_list[sig].kind != TRAP_SLOT_COMMAND)
    return;
  if (put_back) {
    auto *saved = new std::string(trap_list[sig].command);
    add_unwind_protect([sig, saved] {
      std::unique_ptr<std::string> held(saved);
      set_signal(sig, *held);
    });
  }
  restore_default_signal(sig);
}

void free_trap_strings() {
  for (int sig = 0; sig < BASE_NSIG; sig++) {
    if (trap_list[sig].kind == TRAP_SLOT_IGNORE)
      continue;
    change_signal(sig, trap_slot{});
    clear_trapped(sig);
  }
  for (int sig : {TRAP_EXIT, TRAP_DEBUG, TRAP_ERR, TRAP_RETURN}) {
    trap_list[sig] = trap_slot{};
    sigmodes[sig] &= ~(SIG_TRAPPED | SIG_IGNORED);
  }
}

void get_original_signal(int sig) {
  if (!valid_signal(sig) || original_signals[sig].known)
    return;
  remember_original_signal(sig, get_signal_handler(sig));
}

void remember_original_signal(int sig, sig_handler_t handler) {
  if (!valid_signal(sig) || original_signals[sig].known)
    return;
  original_signals[sig] = original_disposition{true, handler};
  // What an interactive shell finds ignored may be the shell's own doing (job control ignores
  // the terminal stop signals), so only a script's inherited ignoring is for good.
  if (handler == SIG_IGN && interactive_shell == 0)
    sigmodes[sig] |= SIG_HARD_IGNORED;
}

void get_all_original_signals() {
  for (int sig = 1; sig < NSIG; sig++)
    get_original_signal(sig);
}

void set_signal_hard_ignored(int sig) {
  if (!valid_signal(sig))
    return;
  sigmodes[sig] |= SIG_HARD_IGNORED;
  original_signals[sig] = original_disposition{true, SIG_IGN};
}

void reset_signal_handlers() { reset_or_restore_signal_handlers(false); }

void restore_original_signals() { reset_or_restore_signal_handlers(true); }

int signal_is_trapped(int sig) { return valid_slot(sig) && has_mode(sig, SIG_TRAPPED); }
int signal_is_special(int sig) { return valid_slot(sig) && has_mode(sig, SIG_SPECIAL); }
int signal_is_ignored(int sig) { return valid_slot(sig) && has_mode(sig, SIG_IGNORED); }
int signal_is_hard_ignored(int sig) { return valid_slot(sig) && has_mode(sig, SIG_HARD_IGNORED); }
int signal_in_progress(int sig) { return valid_slot(sig) && has_mode(sig, SIG_TRAP_RUNNING); }
int signal_is_pending(int sig) { return valid_signal(sig) ? pending_traps[sig] : 0; }

int any_signals_trapped() {
  if (trapped_signals == 0)
    return -1;
  for (int sig = 1; sig < NSIG; sig++)
    if (has_mode(sig, SIG_TRAPPED))
      return sig;
  return -1;
}

void queue_sigchld_trap(int nchild) {
  if (nchild <= 0)
    return;
  catch_flag = 1;
  pending_traps[SIGCHLD] = pending_traps[SIGCHLD] + nchild;
  trapped_signal_received = SIGCHLD;
}

void set_impossible_sigchld_trap() {
  restore_default_signal(SIGCHLD);
  change_signal(SIGCHLD, trap_slot{TRAP_SLOT_UNKNOWN, {}});
  clear_trapped(SIGCHLD);
}

void maybe_set_sigchld_trap(std::string_view command) {
  if (!has_mode(SIGCHLD, SIG_TRAPPED) && trap_list[SIGCHLD].kind == TRAP_SLOT_UNKNOWN)
    set_signal(SIGCHLD, command);
}
