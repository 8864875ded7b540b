// The wait builtin: waiting for background jobs and processes, for one of them with -n, and
// returning 128 plus the signal when a trapped signal interrupts the wait.
#include <libintl.h>

#include "builtins/common.h"
#include "builtins/getopt.h"
#include "command.h"
#include "general.h"
#include "jobs.h"
#include "shell.h"
#include "sig.h"

#define _(s) gettext(s)

namespace {

// Restores interrupt_immediately and forgets an interrupting signal however wait returns.
class [[nodiscard]] wait_state_guard {
public:
  wait_state_guard() noexcept : saved_(interrupt_immediately) { wait_signal_received = 0; }
  ~wait_state_guard() {
    interrupt_immediately = saved_;
    wait_signal_received = 0;
  }
  wait_state_guard(const wait_state_guard &) = delete;
  wait_state_guard &operator=(const wait_state_guard &) = delete;

private:
  std::sig_atomic_t saved_;
};

} // namespace

int wait_builtin(word_list *list) {
  bool any_job = false;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "n")) != -1) {
    if (opt != 'n') {
      builtin_usage();
      return STATUS_USAGE;
    }
    any_job = true;
  }
  list = loptend;

  wait_state_guard guard;
  // A trapped signal that arrives during a wait ends it: the waits return at once, and the
  // trap runs at the next safe point.
  auto interrupted = [] { return wait_signal_received != 0; };

  if (any_job) {
    int status = wait_for_any_job();
    if (interrupted())
      return 128 + wait_signal_received;
    return status < 0 ? 127 : status;
  }

  if (list == nullptr) {
    wait_for_background_pids();
    if (interrupted())
      return 128 + wait_signal_received;
    return EXIT_SUCCESS;
  }

  int status = EXIT_SUCCESS;
  for (; list; list = list->next.get()) {
    const std::string &w = list->word->text;
    if (!w.empty() && isdigit(static_cast<unsigned char>(w[0]))) {
      std::intmax_t n;
      if (!all_digits(w) || !legal_number(w, &n) || static_cast<pid_t>(n) != n) {
        sh_badpid(w.c_str());
        return EXIT_FAILURE;
      }
      status = wait_for_single_pid(static_cast<pid_t>(n));
    } else if (!w.empty() && w[0] == '%') {
      int job_index;
      {
        sigchld_blocked blocked;
        job_index = get_job_spec(list);
        if (job_index < 0 || job_index >= js.job_slots || jobs[job_index] == nullptr) {
          if (job_index != -2)
            sh_badjob(w.c_str());
          status = 127;
          continue;
        }
      }
      status = wait_for_job(job_index);
    } else {
      sh_badpid(w.c_str());
      status = EXIT_FAILURE;
      continue;
    }
    if (interrupted())
      return 128 + wait_signal_received;
  }
  return status;
}
