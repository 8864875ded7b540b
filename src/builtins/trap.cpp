// The trap builtin: setting, ignoring, resetting and listing traps, and the signal listing that
// trap -l and kill -l share.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "builtins/common.h"
#include "builtins/getopt.h"
#include "command.h"
#include "execute_cmd.h"
#include "general.h"
#include "lib/sh/shquote.h"
#include "shell.h"
#include "sig.h"
#include "trap.h"

namespace {

constexpr int TRAP_DECODE_FLAGS = DSIG_ANY_CASE | DSIG_SIG_PREFIX;

bool unnamed_signal(std::string_view name) {
  return name.starts_with("SIGJUNK") || name.starts_with("unknown") || name.starts_with("Unknown");
}

// Prints the trap of slot n as a trap command that reads back, nothing when it has none.
void showtrap(int n) {
  const trap_slot &slot = trap_list[n];
  const bool hard_ignored = signal_is_hard_ignored(n);
  if (slot.kind != TRAP_SLOT_COMMAND && slot.kind != TRAP_SLOT_IGNORE && !hard_ignored)
    return;
  std::string action = (slot.kind == TRAP_SLOT_COMMAND && !hard_ignored)
                           ? sh_single_quote(slot.command)
                           : std::string("''");
  std::string_view name = signal_name(n);
  if (unnamed_signal(name)) {
    std::printf("trap -- %s %d\n", action.c_str(), n);
    return;
  }
  if (posixly_correct && name.starts_with("SIG"))
    name.remove_prefix(3);
  std::printf("trap -- %s %.*s\n", action.c_str(), static_cast<int>(name.size()), name.data());
}

// The slot a signal operand names; -1 after reporting one that names none.
int signal_operand(const word_list *operand) {
  int n = decode_signal(operand->word->text, TRAP_DECODE_FLAGS);
  if (n == -1)
    sh_invalidsig(operand->word->text.c_str());
  return n;
}

int display_traps(const word_list *list) {
  if (list == nullptr) {
    for (int n = 0; n < BASE_NSIG; n++)
      showtrap(n);
    return EXIT_SUCCESS;
  }
  int result = EXIT_SUCCESS;
  for (; list; list = list->next.get()) {
    int n = signal_operand(list);
    if (n == -1)
      result = EXIT_FAILURE;
    else
      showtrap(n);
  }
  return result;
}

// After `trap - SIG`, the signals the shell handles itself get the shell's own handling back.
void restore_shell_handling(int sig) {
  if (signal_is_hard_ignored(sig))
    return;
  if (sig == SIGINT)
    set_signal_handler(SIGINT, interactive ? sigint_sighandler : termsig_sighandler);
  else if (sig == SIGQUIT)
    set_signal_handler(SIGQUIT, SIG_IGN);
  else if (interactive && (sig == SIGTERM || sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU))
    set_signal_handler(sig, SIG_IGN);
}

constexpr int TRAP_SET = 0;
constexpr int TRAP_IGNORE = 1;
constexpr int TRAP_RESET = 2;

} // namespace

int trap_builtin(word_list *list) {
  bool list_names = false, display = false;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "lp")) != -1) {
    switch (opt) {
    case 'l':
      list_names = true;
      break;
    case 'p':
      display = true;
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;

  if (list_names)
    return sh_chkwrite(display_signal_list(nullptr, 1));
  if (display || list == nullptr) {
    // Signals ignored on entry are listed as ignored.
    initialize_terminating_signals();
    get_all_original_signals();
    return sh_chkwrite(display_traps(list));
  }

  const std::string &first = list->word->text;
  int operation;
  std::string action;
  if (!first.empty() && all_digits(first) && decode_signal(first, TRAP_DECODE_FLAGS) != -1) {
    operation = TRAP_RESET;
  } else if (!posixly_correct && !first.empty() && first != "-" && list->next == nullptr &&
             decode_signal(first, TRAP_DECODE_FLAGS) != -1) {
    operation = TRAP_RESET;
  } else {
    action = first;
    list = list->next.get();
    if (list == nullptr) {
      builtin_usage();
      return STATUS_USAGE;
    }
    operation = action.empty() ? TRAP_IGNORE : action == "-" ? TRAP_RESET : TRAP_SET;
  }

  // A subshell's first change drops the traps it could still list from its parent.
  if (subshell_environment & SUBENV_TRAPS_RESET) {
    free_trap_strings();
    subshell_environment &= ~SUBENV_TRAPS_RESET;
  }

  int result = EXIT_SUCCESS;
  for (; list; list = list->next.get()) {
    int sig = signal_operand(list);
    if (sig == -1) {
      result = EXIT_FAILURE;
      continue;
    }
    switch (operation) {
    case TRAP_SET:
      set_signal(sig, action);
      break;
    case TRAP_IGNORE:
      ignore_signal(sig);
      break;
    default:
      restore_default_signal(sig);
      restore_shell_handling(sig);
      break;
    }
  }
  return result;
}
