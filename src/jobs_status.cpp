// Job status texts and notification: the words and listing formats of `jobs`, telling the user
// which jobs have stopped or ended, and the line that announces a background job.
#include <libintl.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>

#include "builtins/evalfile.h"
#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "general.h"
#include "jobs.h"
#include "parse/shell_input.h"
#include "shell.h"
#include "trap.h"

// Turns wait statuses and job states into text, and decides which changes the user is told of. A
// listing goes through map_over_jobs to pretty_print_job, which writes the job's prefix and passes
// its ring of processes to print_pipeline, which takes its status words from printable_job_status.
// notify_of_job_status walks the table itself and uses the same printers on stderr. The two paths
// share JF_NOTIFIED: printing a job's status sets it, and the notification pass skips jobs that
// have it. Status texts may lie in one shared buffer, so each must be used before the next is
// composed.
#define _(s) gettext(s)

namespace {

constexpr int NO_JOB = -1;
// The status column is this wide.
constexpr int LONGEST_SIGNAL_DESC = 24;

// The last composed status text; each call overwrites it.
char retcode_name_buffer[64];

char job_marker(int job_index) {
  return job_index == js.current ? '+' : job_index == js.previous ? '-' : ' ';
}

// The terminal may be in raw mode while the line editor reads, so a report printed at once
// under set -b returns the carriage itself.
const char *line_end() { return (asynchronous_notification && interactive) ? "\r\n" : "\n"; }

// The core flag has a meaning only in the status of a process killed by a signal, so that is
// tested first.
bool core_dumped(int status) { return WIFSIGNALED(status) && WCOREDUMP(status); }

// Callback for map_over_jobs, which stops at the first nonzero result; returning 0 keeps the walk
// going. A state of -1 matches every job.
int print_job(job *j, int format, int state, int job_index) {
  if (state == -1 || state == j->state)
    pretty_print_job(job_index, format, stdout);
  return 0;
}

void list_jobs_in_state(int format, int state) {
  cleanup_dead_jobs();
  map_over_jobs(print_job, format, state);
}

// "(wd now: %s)" when the shell has left the directory the job was started in.
void print_wd_now(const job *j) {
  const char *dir = current_working_directory();
  if (j->working_directory != dir)
    std::fprintf(stderr, _("(wd now: %s)\n"), polite_directory_format(dir).c_str());
}

} // namespace

// The result may point into the shared buffer, so it holds only until the next status text is
// composed.
const char *j_strsignal(int sig) {
  const char *x = strsignal(sig);
  if (x == nullptr || std::strncmp(x, "Unknown signal", 14) == 0) {
    std::snprintf(retcode_name_buffer, sizeof retcode_name_buffer, _("Signal %d"), sig);
    return retcode_name_buffer;
  }
  return x;
}

// The job's state goes before the process's own status: while the job is running, even a process
// that has already ended reads "Running".
const char *printable_job_status(int job_index, const process *p, int format) {
  const job *j = jobs[job_index].get();
  if (j->state == JS_STOPPED && format == JLIST_NORMAL) {
    if (posixly_correct && WIFSTOPPED(p->status)) {
      std::snprintf(retcode_name_buffer, sizeof retcode_name_buffer, _("Stopped(%s)"),
                    signal_name(WSTOPSIG(p->status)));
      return retcode_name_buffer;
    }
    return _("Stopped");
  }
  if (j->state == JS_RUNNING)
    return _("Running");
  if (WIFSTOPPED(p->status))
    return j_strsignal(WSTOPSIG(p->status));
  if (WIFSIGNALED(p->status))
    return j_strsignal(WTERMSIG(p->status));
  if (WIFEXITED(p->status)) {
    int code = WEXITSTATUS(p->status);
    if (code == 0)
      return _("Done");
    // An exit code of 3 reads "Exit 3", or "Done(3)" in POSIX mode.
    std::snprintf(retcode_name_buffer, sizeof retcode_name_buffer,
                  posixly_correct ? _("Done(%d)") : _("Exit %d"), code);
    return retcode_name_buffer;
  }
  return _("Unknown status");
}

// Goes once round the ring from p, the job's first process. With format 0 the pipeline takes one
// line, headed by the last process's status; otherwise each process has its own line with its pid.
void print_pipeline(const process *p, int job_index, int format, std::FILE *stream) {
  const job *j = jobs[job_index].get();
  const process *first = p;
  const process *last = find_last_proc(job_index, 0);
  const process *q = first;
  do {
    // Five spaces stand under a prefix such as "[1]+ ", so the pids line up.
    if (q != first)
      std::fputs(format ? "     " : " |", stream);
    if (format)
      std::fprintf(stream, "%5ld", static_cast<long>(q->pid));
    std::fputc(' ', stream);

    if (format || q == first) {
      const process *show = format ? q : last;
      const char *temp = printable_job_status(job_index, show, format);
      // A process that fared just as the first one did gets a blank status column instead of the
      // same words again.
      if (format && q != first && show->running == first->running && show->status == first->status)
        temp = "";
      int es = static_cast<int>(std::strlen(temp));
      if (es == 0)
        es = 2; // the "| " that follows
      // "Running" has 7 characters and gets 17 spaces, 24 in all; a blank status gets 22, and the
      // "| " fills the rest. A longer text is not cut: a negative width counts as left-justified,
      // so 30 characters are followed by 6 spaces.
      std::fprintf(stream, "%s%*s", temp, LONGEST_SIGNAL_DESC - es, "");
      if (!WIFSTOPPED(show->status) && !WIFCONTINUED(show->status) && core_dumped(show->status))
        std::fputs(_("(core dumped) "), stream);
    }

    if (format && q != first)
      std::fputs("| ", stream);
    if (q->command)
      std::fputs(q->command->c_str(), stream);

    if (q == last) {
      if (j->state == JS_RUNNING && (j->flags & JF_FOREGROUND) == 0)
        std::fputs(" &", stream);
      const char *dir = current_working_directory();
      if (j->working_directory != dir)
        std::fprintf(stream, _("  (wd: %s)"),
                     polite_directory_format(j->working_directory).c_str());
    }
    if (format || q == last)
      std::fputs(line_end(), stream);
    q = q->next;
  } while (q != first);
  std::fflush(stream);
}

void pretty_print_job(int job_index, int format, std::FILE *stream) {
  job *j = jobs[job_index].get();
  // Listing only the pid is no report: JF_NOTIFIED stays as it was, so a change can still be told
  // later.
  if (format == JLIST_PIDS_ONLY) {
    std::fprintf(stream, "%ld\n", static_cast<long>(j->processes->pid));
    return;
  }
  if (format == JLIST_CHANGED_ONLY) {
    if (j->flags & JF_NOTIFIED)
      return;
    format = JLIST_NORMAL;
  }
  if (format != JLIST_NO_PREFIX)
    std::fprintf(stream, "[%d]%c ", job_index + 1, job_marker(job_index));
  print_pipeline(j->processes, job_index, format == JLIST_NORMAL ? 0 : 1, stream);
  // A listing counts as the report, so notify_of_job_status will not repeat it.
  j->flags |= JF_NOTIFIED;
}

int list_one_job(job *, int format, int, int job_index) {
  pretty_print_job(job_index, format, stdout);
  return 0;
}

void list_all_jobs(int format) { list_jobs_in_state(format, -1); }
void list_running_jobs(int format) { list_jobs_in_state(format, JS_RUNNING); }
void list_stopped_jobs(int format) { list_jobs_in_state(format, JS_STOPPED); }

void describe_pid(pid_t pid) {
  sigchld_blocked blocked;
  int job_index = find_job(pid, 0, nullptr);
  if (job_index == NO_JOB)
    programming_error("describe_pid: %ld: no such pid", static_cast<long>(pid));
  // Table slots count from 0 but job numbers from 1: slot 0 is shown as [1].
  std::fprintf(stderr, "[%d] %ld\n", job_index + 1, static_cast<long>(pid));
}

void notify_of_job_status() {
  if (js.job_slots == 0 || !jobs)
    return;

  // A script with job control has its own stop handlers; a stop must not catch it halfway
  // through a line.
  sigset_t set, oset;
  bool block_ttou = jobs_have_stop_handlers();
  if (block_ttou) {
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    sigaddset(&set, SIGTTOU);
    sigemptyset(&oset);
    sigprocmask(SIG_BLOCK, &set, &oset);
  } else {
    queue_sigchld++;
  }

  for (int i = 0; i < js.job_slots; i++) {
    job *j = jobs[i].get();
    if (j == nullptr || (j->flags & JF_NOTIFIED))
      continue;
    // This follows pipefail: if the first of two processes dies of SIGTERM and the last exits with
    // 0, termsig is SIGTERM with the option and 0 without it.
    int s = raw_job_exit_status(i);
    int termsig = WIFSIGNALED(s) ? WTERMSIG(s) : 0;

    // A script is told only of deaths by a signal; other ended background jobs and stopped
    // jobs wait for `wait` or the user.
    if (startup_state == STARTUP_NONINTERACTIVE && !WIFSIGNALED(s) &&
        ((j->state == JS_DEAD && (j->flags & JF_FOREGROUND) == 0) || j->state == JS_STOPPED))
      continue;

    // Nothing is printed in these shells; ended jobs are at most marked as told.
    if ((job_control == 0 && interactive_shell) ||
        (startup_state == STARTUP_STRING && (subshell_environment & SUBENV_COMSUB))) {
      // The job of $! stays in a script until it is waited for.
      if (j->state == JS_DEAD &&
          (interactive_shell || find_last_pid(i, 0) != last_asynchronous_pid))
        j->flags |= JF_NOTIFIED;
      continue;
    }

    switch (j->state) {
    // A running job stays unmarked, since there is nothing to tell yet.
    case JS_RUNNING:
      break;
    case JS_STOPPED:
      std::fputs(line_end(), stderr);
      pretty_print_job(i, JLIST_NORMAL, stderr);
      print_wd_now(j);
      j->flags |= JF_NOTIFIED;
      break;
    case JS_DEAD:
      // A script names itself and the line, without a job number. A foreground job gets just the
      // signal's text, and nothing after a normal exit, SIGINT or SIGPIPE. A background job gets
      // the full report, but only under job control.
      if (interactive_shell == 0 && termsig && termsig != SIGINT && termsig != SIGPIPE &&
          signal_is_trapped(termsig) == 0) {
        std::fprintf(stderr, _("%s: line %d: "), get_name_for_error(),
                     line_number == 0 ? 1 : line_number);
        pretty_print_job(i, JLIST_NO_PREFIX, stderr);
      } else if (j->flags & JF_FOREGROUND) {
        if (termsig && termsig != SIGINT && termsig != SIGPIPE) {
          std::fputs(j_strsignal(termsig), stderr);
          if (core_dumped(s))
            std::fputs(_(" (core dumped)"), stderr);
          std::fputs(line_end(), stderr);
        }
      } else if (job_control) {
        pretty_print_job(i, JLIST_NORMAL, stderr);
        print_wd_now(j);
      }
      // Set also when no branch printed anything, so a silent end is settled too and not looked at
      // again on the next pass.
      j->flags |= JF_NOTIFIED;
      break;
    default:
      programming_error("notify_of_job_status");
    }
  }

  // The choice made on entry is reused, not asked again: oset is filled only on the masking path,
  // and queue_sigchld must drop only if it was raised here.
  if (block_ttou)
    sigprocmask(SIG_SETMASK, &oset, nullptr);
  else
    queue_sigchld--;
}

void notify_and_cleanup() {
  // set_job_status_and_cleanup freezes the list while it runs a SIGINT trap and goes on using its
  // job pointer afterwards, so no job may be removed meanwhile.
  if (jobs_list_frozen)
    return;
  // Reaping comes first so that the report sees the newest statuses, and the cleanup last so that
  // ended jobs are still in the table when they are reported.
  reap_signalled_children();
  if (interactive || interactive_shell == 0 || sourcelevel)
    notify_of_job_status();
  cleanup_dead_jobs();
}
