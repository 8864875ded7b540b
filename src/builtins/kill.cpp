// The kill builtin: signals to processes, process groups and jobs, and the signal list.
#include <libintl.h>

#include <cerrno>
#include <cstring>
#include <sys/types.h>

#include "builtins/common.h"
#include "command.h"
#include "general.h"
#include "jobs.h"
#include "shell.h"
#include "trap.h"

// Option words are read first and settle the signal and its spelling, which is kept for error
// messages. The words left are operands, each handled on its own, so a bad one is reported and the
// loop goes on. A number goes to kill_pid as it stands, while a % word is first looked up in the
// job table. One send that works is enough for a success status.
#define _(s) gettext(s)

namespace {

// The word is a decimal number (after one leading '-') that fits a pid.
bool pid_operand(const std::string &w, pid_t *pid) {
  std::string_view digits = w;
  // Only the view loses the sign; legal_number still reads the whole word, so "-123" yields -123.
  if (!digits.empty() && digits[0] == '-')
    digits.remove_prefix(1);
  std::intmax_t n;
  if (digits.empty() || !all_digits(digits) || !legal_number(w, &n) || static_cast<pid_t>(n) != n)
    return false;
  *pid = static_cast<pid_t>(n);
  return true;
}

// Reports a failed send to pid.
void kill_error(pid_t pid, const char *sigspec) {
  // Reads the errno left by the failed send, so callers must run nothing in between.
  if (errno == EINVAL) {
    sh_invalidsig(sigspec);
    return;
  }
  const char *x = std::strerror(errno);
  builtin_error("(%ld) - %s", static_cast<long>(pid), x ? x : _("Unknown error"));
}

} // namespace

int kill_builtin(word_list *list) {
  if (list == nullptr) {
    builtin_usage();
    return STATUS_USAGE;
  }

  int dflags = DSIG_ANY_CASE | (posixly_correct ? 0 : DSIG_SIG_PREFIX);
  int sig = SIGTERM;
  std::string sigspec = "TERM";
  bool listing = false, sig_given = false;

  while (list) {
    const std::string &word = list->word->text;
    if (word == "-l") {
      listing = true;
      list = list->next.get();
    } else if (word == "-s" || word == "-n") {
      list = list->next.get();
      if (list == nullptr) {
        sh_needarg(word.c_str());
        return EXIT_FAILURE;
      }
      sigspec = list->word->text;
      sig = sigspec == "0" ? 0 : decode_signal(sigspec, dflags);
      sig_given = true;
      list = list->next.get();
    } else if (word == "--") {
      list = list->next.get();
      break;
    } else if (word == "-?") {
      builtin_usage();
      return STATUS_USAGE;
    } else if (word.size() > 1 && word[0] == '-' && !sig_given) {
      // Taken only while no signal is set: in "-9 -123" the second word ends the option loop and
      // becomes the operand -123.
      sigspec = word.substr(1);
      sig = decode_signal(sigspec, dflags);
      sig_given = true;
      list = list->next.get();
    } else {
      break;
    }
  }

  // Listing comes before the signal check, so an undecodable signal is no error with -l.
  if (listing)
    return sh_chkwrite(display_signal_list(list, 0));

  if (sig == -1) {
    sh_invalidsig(sigspec.c_str());
    return EXIT_FAILURE;
  }
  if (list == nullptr) {
    builtin_usage();
    return STATUS_USAGE;
  }

  bool any_succeeded = false;
  for (; list; list = list->next.get()) {
    const std::string &word = list->word->text;
    pid_t pid;
    if (pid_operand(word, &pid)) {
      if (kill_pid(pid, sig, pid < -1) < 0)
        kill_error(pid, sigspec.c_str());
      else
        any_succeeded = true;
      continue;
    }
    if (word.empty()) {
      sh_badpid(word.c_str());
      continue;
    }
    if (word[0] != '%') {
      builtin_error(_("%s: arguments must be process or job IDs"), word.c_str());
      continue;
    }

    pid_t target;
    {
      // SIGCHLD stays blocked from the lookup until the id is copied to target, so a child's exit
      // cannot alter the entry in between; the send needs only the copy.
      sigchld_blocked blocked;
      int job_index = get_job_spec(list);
      if (job_index < 0 || job_index >= js.job_slots || jobs[job_index] == nullptr) {
        // With -2 the lookup has already reported an ambiguous name.
        if (job_index != -2)
          sh_badjob(word.c_str());
        continue;
      }
      const job *j = jobs[job_index].get();
      target = (j->flags & JF_JOB_CONTROL) ? j->pgrp : j->processes->pid;
    }
    if (kill_pid(target, sig, 1) < 0)
      kill_error(target, sigspec.c_str());
    else
      any_succeeded = true;
  }
  return any_succeeded ? EXIT_SUCCESS : EXIT_FAILURE;
}
