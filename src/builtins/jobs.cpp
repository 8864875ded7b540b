// The job builtins jobs, disown, fg, bg and suspend: option parsing and job specifications over
// the job table's own operations.
#include <libintl.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "builtins/common.h"
#include "builtins/getopt.h"
#include "command.h"
#include "copy_cmd.h"
#include "error.h"
#include "execute_cmd.h"
#include "general.h"
#include "jobs.h"
#include "lib/sh/itos.h"
#include "make_cmd.h"
#include "shell.h"
#include "sig.h"

#define _(s) gettext(s)

namespace {

constexpr int NO_JOB = -1;
constexpr int DUP_JOB = -2;

// The job a word names, with SIGCHLD held off by the caller; NO_JOB after "no such job" (with
// the word, or "current" when there is none), or DUP_JOB when the lookup already reported an
// ambiguous name.
int job_of_word(const word_list *list) {
  int job_index = get_job_spec(list);
  if (job_index == DUP_JOB)
    return DUP_JOB;
  if (job_index < 0 || job_index >= js.job_slots || jobs[job_index] == nullptr) {
    sh_badjob(list ? list->word->text.c_str() : _("current"));
    return NO_JOB;
  }
  return job_index;
}

// jobs -x: the words, with each that names a job replaced by the job's process group, run as
// a command whose words are not expanded again.
int execute_list_with_replacements(word_list *list) {
  for (word_list *l = list; l; l = l->next.get()) {
    if (l->word->text.empty() || l->word->text[0] != '%')
      continue;
    sigchld_blocked blocked;
    int job_index = get_job_spec(l);
    if (job_index >= 0 && job_index < js.job_slots && jobs[job_index])
      l->word->text = itos(jobs[job_index]->pgrp);
  }
  std::unique_ptr<command> cmd = make_bare_simple_command();
  cmd->value.Simple->words = copy_word_list(list);
  cmd->flags |= CF_NO_EXPANSION;
  cmd->value.Simple->flags |= CF_NO_EXPANSION;
  return execute_command(cmd.get());
}

// Resumes the job the first word names (the current job without one).
int fg_bg(word_list *list, int foreground) {
  int job_index;
  pid_t old_async_pid = last_asynchronous_pid;
  {
    sigchld_blocked blocked;
    job_index = job_of_word(list);
    if (job_index < 0)
      return EXIT_FAILURE;
    job *j = jobs[job_index].get();
    if ((j->flags & JF_JOB_CONTROL) == 0) {
      builtin_error(_("job %d started without job control"), job_index + 1);
      return EXIT_FAILURE;
    }
    if (!foreground)
      last_asynchronous_pid = j->pgrp;
  }
  int status = start_job(job_index, foreground);
  if (status >= 0)
    return foreground ? status : EXIT_SUCCESS;
  if (!foreground)
    last_asynchronous_pid = old_async_pid;
  return EXIT_FAILURE;
}

// The whole word is a decimal number that fits a pid.
bool pid_word(const std::string &w, pid_t *pid) {
  std::intmax_t n;
  if (w.empty() || !all_digits(w) || !legal_number(w, &n) || static_cast<pid_t>(n) != n)
    return false;
  *pid = static_cast<pid_t>(n);
  return true;
}

void suspend_continue(int) {}

// fg and bg need job control and take no options: their failure status, else 0.
int refuse_without_job_control(word_list *list) {
  if (job_control == 0) {
    sh_nojobs(nullptr);
    return EXIT_FAILURE;
  }
  return no_options(list) ? STATUS_USAGE : 0;
}

} // namespace

int jobs_builtin(word_list *list) {
  int form = JLIST_NORMAL, state = -1;
  bool execute = false;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "lpnxrs")) != -1) {
    switch (opt) {
    case 'l':
      form = JLIST_LONG;
      break;
    case 'p':
      form = JLIST_PIDS_ONLY;
      break;
    case 'n':
      form = JLIST_CHANGED_ONLY;
      break;
    case 'x':
      if (form != JLIST_NORMAL) {
        builtin_error(_("no other options allowed with `-x'"));
        return EXIT_FAILURE;
      }
      execute = true;
      break;
    case 'r':
      state = JS_RUNNING;
      break;
    case 's':
      state = JS_STOPPED;
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;

  if (execute)
    return execute_list_with_replacements(list);

  if (list == nullptr) {
    if (state == JS_RUNNING)
      list_running_jobs(form);
    else if (state == JS_STOPPED)
      list_stopped_jobs(form);
    else
      list_all_jobs(form);
    return sh_chkwrite(EXIT_SUCCESS);
  }

  int any_failed = 0;
  for (; list; list = list->next.get()) {
    sigchld_blocked blocked;
    int job_index = job_of_word(list);
    if (job_index == NO_JOB)
      any_failed++;
    else if (job_index >= 0)
      list_one_job(jobs[job_index].get(), form, 0, job_index);
  }
  return sh_chkwrite(any_failed ? EXIT_FAILURE : EXIT_SUCCESS);
}

int disown_builtin(word_list *list) {
  bool all_jobs = false, nohup_only = false, running_jobs = false;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "ahr")) != -1) {
    switch (opt) {
    case 'a':
      all_jobs = true;
      break;
    case 'h':
      nohup_only = true;
      break;
    case 'r':
      running_jobs = true;
      break;
    default:
      builtin_usage();
      return STATUS_USAGE;
    }
  }
  list = loptend;

  if (list == nullptr && (all_jobs || running_jobs)) {
    if (nohup_only)
      nohup_all_jobs(running_jobs);
    else
      delete_all_jobs(running_jobs);
    return EXIT_SUCCESS;
  }

  int retval = EXIT_SUCCESS;
  do {
    sigchld_blocked blocked;
    pid_t pid;
    int job_index;
    if (list && pid_word(list->word->text, &pid))
      job_index = get_job_by_pid(pid, 0);
    else
      job_index = get_job_spec(list);
    if (job_index < 0 || job_index >= js.job_slots || jobs[job_index] == nullptr) {
      sh_badjob(list ? list->word->text.c_str() : _("current"));
      retval = EXIT_FAILURE;
    } else if (nohup_only) {
      nohup_job(job_index);
    } else {
      delete_job(job_index, DJ_WARN_STOPPED);
    }
    if (list)
      list = list->next.get();
  } while (list);
  return retval;
}

int fg_builtin(word_list *list) {
  if (int refused = refuse_without_job_control(list))
    return refused;
  list = loptend;

  // fg %1 & resumes the job in the background.
  word_list *last = list;
  while (last && last->next)
    last = last->next.get();
  bool foreground = !(last && last->word->text == "&");
  return fg_bg(list, foreground);
}

int bg_builtin(word_list *list) {
  if (int refused = refuse_without_job_control(list))
    return refused;
  list = loptend;

  int failed = 0;
  do {
    if (fg_bg(list, 0) != EXIT_SUCCESS)
      failed = 1;
    if (list)
      list = list->next.get();
  } while (list);
  return failed ? EXIT_FAILURE : EXIT_SUCCESS;
}

int suspend_builtin(word_list *list) {
  bool force = false;
  reset_internal_getopt();
  int opt;
  while ((opt = internal_getopt(list, "f")) != -1) {
    if (opt != 'f') {
      builtin_usage();
      return STATUS_USAGE;
    }
    force = true;
  }
  list = loptend;

  if (job_control == 0) {
    sh_nojobs(_("cannot suspend"));
    return EXIT_FAILURE;
  }
  if (!force) {
    no_args(list);
    if (login_shell) {
      builtin_error(_("cannot suspend a login shell"));
      return EXIT_FAILURE;
    }
  }

  sig_handler_t old_cont = set_signal_handler(SIGCONT, suspend_continue);
  killpg(shell_pgrp, SIGSTOP);
  set_signal_handler(SIGCONT, old_cont);
  return EXIT_SUCCESS;
}
