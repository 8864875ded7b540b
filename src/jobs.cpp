// Processes and jobs: the process and job records, the job table and its upkeep, the saved
// statuses of reaped children, the current job and the lookups by pid, and building the pipeline
// being forked into a job.
#include "jobs.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "builtins/common.h"
#include "command.h"
#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "lib/sh/oslib.h"
#include "shell.h"
#include "sig.h"
#include "variables.h"

// The job table: js.job_slots entries, where a null slot is free. Other state refers to a job by
// its slot index, and the stopped-job warning shows that index plus one. job_pids stores these
// indices too, so code that moves jobs to other slots must rebuild it, as realloc_jobs_list does.
std::unique_ptr<std::unique_ptr<job>[]> jobs;
// Counters and indices that must change together with the table. A negative child_max means the
// limit has not been looked up yet; the functions that need it then ask system_child_max.
job_stats js;
// Exit statuses that outlive their jobs, oldest at the head so that pruning drops the oldest
// first. Each entry is also counted in bgp_pids, and the two must be updated together.
bgp_list bgpids;

pid_t last_made_pid = -1;
// In a non-interactive shell, mark_dead_jobs_as_notified spares the job whose last process has
// this pid.
pid_t last_asynchronous_pid = -1;
// While nonzero, delete_job, cleanup_dead_jobs and compact_jobs_list return without touching the
// table.
int jobs_list_frozen = 0;
int job_control = 0;
pid_t shell_pgrp = -1;
pid_t terminal_pgrp = -1;
int shell_tty = -1;
int check_window_size = 0;

// The pipeline being forked, a circular list. It points at the newest process, and next leads to
// older ones until the oldest links back to the newest.
process *the_pipeline = nullptr;
int already_making_children = 0;
// Process group of the pipeline being forked. stop_pipeline moves it into the new job and resets
// it to 0, which means that there is none.
pid_t pipeline_pgrp = 0;

namespace {

// The table grows by this many slots.
constexpr int JOB_SLOTS = 8;
// Non-interactive shells compact the table instead of growing it past this many slots.
constexpr int MAX_JOBS_IN_ARRAY = 4096;
// CHILD_MAX never raises the number of kept statuses beyond this.
constexpr std::int64_t MAX_CHILD_MAX = 8192;
// The number of kept statuses when the system states no child limit.
constexpr std::int64_t DEFAULT_CHILD_MAX = 32;

// Being negative, it fails the range check of job_at, so the lookups that go through job_at treat
// it as an empty slot.
constexpr int NO_JOB = -1;

// The pipelines put aside by save_pipeline, newest last; saves nest.
struct saved_pipeline_entry {
  process *pipeline;
  int already_making_children;
};
std::vector<saved_pipeline_entry> saved_pipelines;

// Which jobs hold a process with a given pid, and how many saved statuses a pid has: every fork
// and every reaped child asks, and a script may keep thousands of ended jobs and statuses.
std::unordered_multimap<pid_t, int> job_pids;
std::unordered_map<pid_t, int> bgp_pids;

// Pids of 0 or below stay out of the index: delete_old_job sets a process's pid to 0 to make it
// unfindable.
void index_job_pid(pid_t pid, int job_index) {
  if (pid > 0)
    job_pids.emplace(pid, job_index);
}

// Removes a single matching entry, since the same pid may also be indexed for other jobs.
// Returning at once matters too, because erase invalidates the iterator.
void unindex_job_pid(pid_t pid, int job_index) {
  auto [first, last] = job_pids.equal_range(pid);
  for (auto it = first; it != last; ++it)
    if (it->second == job_index) {
      job_pids.erase(it);
      return;
    }
}

void index_job(int job_index) {
  const job *j = jobs[job_index].get();
  if (j == nullptr || j->processes == nullptr)
    return;
  const process *p = j->processes;
  do {
    index_job_pid(p->pid, job_index);
    p = p->next;
  } while (p != j->processes);
}

// Must run while the job still sits in its slot with its process list intact, because the pids to
// remove are read from that list.
void unindex_job(int job_index) {
  const job *j = jobs[job_index].get();
  if (j == nullptr || j->processes == nullptr)
    return;
  const process *p = j->processes;
  do {
    if (p->pid > 0)
      unindex_job_pid(p->pid, job_index);
    p = p->next;
  } while (p != j->processes);
}

// Outside subshells the user hears of a stopped job that is thrown away.
void warn_deleting_stopped_job(int job_index) {
  const job *j = jobs[job_index].get();
  if (j && subshell_environment == 0 && j->state == JS_STOPPED)
    internal_warning("deleting stopped job %d with process group %ld", job_index + 1,
                     static_cast<long>(j->pgrp));
}

void reindex_jobs() {
  job_pids.clear();
  for (int i = 0; i < js.job_slots; i++)
    index_job(i);
}

// Keeps the per-pid counts positive: an entry that falls to zero is erased, so that mere presence
// in the map means a status is saved. Lowering an unknown pid does nothing.
void bgp_count(pid_t pid, int delta) {
  auto it = bgp_pids.find(pid);
  if (it == bgp_pids.end()) {
    if (delta > 0)
      bgp_pids.emplace(pid, delta);
    return;
  }
  it->second += delta;
  if (it->second <= 0)
    bgp_pids.erase(it);
}

// A stopped process counts as alive although its running field may say otherwise, because it can
// still be continued.
bool process_alive(const process *p) { return p->running == PROC_RUNNING || WIFSTOPPED(p->status); }

// Bounds-checked access: null for a free slot, for NO_JOB and for any index while the table is
// empty.
job *job_at(int i) { return i >= 0 && i < js.job_slots ? jobs[i].get() : nullptr; }

bool job_in_state(int i, int state) {
  job *j = job_at(i);
  return j && j->state == state;
}

// The system's child limit, looked up once; DEFAULT_CHILD_MAX when it states none.
std::int64_t system_child_max() {
  static std::int64_t lmaxchild = -1;
  if (lmaxchild < 0) {
    long n = getmaxchild();
    lmaxchild = n > 0 ? n : DEFAULT_CHILD_MAX;
  }
  return lmaxchild;
}

// Moves first_index forward and last_index backward to the nearest occupied slots, wrapping around
// the table. Needs at least one slot, as it indexes the table and takes remainders by job_slots.
// If a scan comes back to its start, no job is left and the indices and count become 0.
void reset_job_indices() {
  if (jobs[js.first_index] == nullptr) {
    int old = js.first_index, i = old;
    do
      i = (i + 1) % js.job_slots;
    while (i != old && jobs[i] == nullptr);
    if (i == old) {
      js.first_index = js.last_index = js.job_count = 0;
      return;
    }
    js.first_index = i;
  }
  if (jobs[js.last_index] == nullptr) {
    int old = js.last_index, i = old;
    do
      i = (i + js.job_slots - 1) % js.job_slots;
    while (i != old && jobs[i] == nullptr);
    if (i == old) {
      js.first_index = js.last_index = js.job_count = 0;
      return;
    }
    js.last_index = i;
  }
}

// Moves the jobs to the front of a table sized for their number, keeping their order.
void realloc_jobs_list() {
  // Rounds up to a multiple of 8, then adds 8 more when fewer than four slots would stay free. For
  // example, 4 jobs get 8 slots, 5 jobs get 16, 8 jobs get 16, and 0 jobs still get 8, so the new
  // table is never empty or full.
  int nsize = ((js.job_count + JOB_SLOTS - 1) / JOB_SLOTS) * JOB_SLOTS;
  int rem = js.job_count % JOB_SLOTS;
  if (rem == 0 || rem > JOB_SLOTS / 2)
    nsize += JOB_SLOTS;

  sigchld_blocked blocked;
  auto nlist = std::make_unique<std::unique_ptr<job>[]>(nsize);
  int ncur = NO_JOB, nprev = NO_JOB, j = 0;
  // Both counters are rebuilt from the dead jobs met below. processes_in_job(i) reads the old
  // table, so it has to run before the job is moved out of its slot.
  js.dead_count = js.reaped_children = 0;
  for (int i = 0; i < js.job_slots; i++) {
    if (!jobs[i])
      continue;
    if (i == js.current)
      ncur = j;
    if (i == js.previous)
      nprev = j;
    if (jobs[i]->state == JS_DEAD) {
      js.dead_count++;
      js.reaped_children += processes_in_job(i);
    }
    nlist[j++] = std::move(jobs[i]);
  }
  js.first_index = 0;
  js.last_index = j ? j - 1 : 0;
  js.job_count = j;
  js.job_slots = nsize;
  jobs = std::move(nlist);
  reindex_jobs();

  js.current = ncur;
  js.previous = nprev;
  // Done last because reset_current searches the table through the new indices and slot count.
  if (js.current == NO_JOB || js.previous == NO_JOB || js.current > js.last_index ||
      js.previous > js.last_index)
    reset_current();
}

// The highest index below `index` whose job is in `state`, or NO_JOB.
int most_recent_job_in_state(int index, int state) {
  for (int i = index - 1; i >= 0; i--)
    if (job_in_state(i, state))
      return i;
  return NO_JOB;
}

int job_last_stopped(int index) { return most_recent_job_in_state(index, JS_STOPPED); }
int job_last_running(int index) { return most_recent_job_in_state(index, JS_RUNNING); }

// Grows the table by JOB_SLOTS empty slots.
void grow_jobs_list() {
  // Jobs keep their indices here, so neither job_pids nor the current and previous job need an
  // update.
  int nsize = js.job_slots + JOB_SLOTS;
  auto nlist = std::make_unique<std::unique_ptr<job>[]>(nsize);
  for (int i = 0; i < js.job_slots; i++)
    nlist[i] = std::move(jobs[i]);
  jobs = std::move(nlist);
  js.job_slots = nsize;
}

} // namespace

// A job owns its process records. Code that frees them earlier must set processes to null first,
// as delete_job does, or they would be freed twice.
job::~job() { discard_pipeline(processes); }

// Blocks SIGCHLD for the lifetime of the object and remembers the mask that was in force before.
sigchld_blocked::sigchld_blocked() noexcept {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGCHLD);
  sigemptyset(&saved_);
  sigprocmask(SIG_BLOCK, &set, &saved_);
}

// Restores the remembered mask instead of unblocking SIGCHLD, so that an inner guard leaves the
// signal blocked for an outer one.
sigchld_blocked::~sigchld_blocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

void init_job_stats() { js = job_stats{}; }

// The result points into the PWD variable or a static buffer, so callers must not free it, and
// should copy it if it has to survive a change of PWD or a later call.
const char *current_working_directory() {
  static char d[PATH_MAX];
  const std::string *pwd = get_string_value("PWD");
  if (pwd)
    return pwd->c_str();
  if (getcwd(d, sizeof d) == nullptr)
    return "<unknown>";
  return d;
}

// Returns a copy, which a job can keep after the shell has changed directory.
std::string job_working_directory() {
  if (const std::string *pwd = get_string_value("PWD"))
    return *pwd;
  if (auto d = get_working_directory("job-working-directory"))
    return *d;
  return "<unknown>";
}

int processes_in_job(int job_index) {
  job *j = job_at(job_index);
  if (j == nullptr || j->processes == nullptr)
    return 0;
  int nproc = 0;
  process *p = j->processes;
  do {
    nproc++;
    p = p->next;
  } while (p != j->processes);
  return nproc;
}

// Inserts the process as the new head of the circle. The oldest process has to be found by a walk
// because its next must be turned to the new head; a lone process points at itself.
void add_process(std::optional<std::string> name, pid_t pid) {
  auto *t = new process;
  t->command = std::move(name);
  t->pid = pid;
  if (the_pipeline == nullptr) {
    t->next = t;
  } else {
    process *oldest = the_pipeline;
    while (oldest->next != the_pipeline)
      oldest = oldest->next;
    t->next = the_pipeline;
    oldest->next = t;
  }
  the_pipeline = t;
}

void append_process(std::optional<std::string> name, pid_t pid, int status, int job_index) {
  job *j = job_at(job_index);
  if (j == nullptr)
    return;
  auto *t = new process;
  t->command = std::move(name);
  t->pid = pid;
  // Puts the low eight bits of an exit code where a wait status holds them: 3 becomes 768, which
  // WEXITSTATUS reads back as 3. The process thus looks like one that exited normally.
  t->status = (status & 0xff) << 8;
  t->running = PROC_DONE;
  if (j->processes == nullptr) {
    t->next = t;
    j->processes = t;
  } else {
    // Appending at the end makes this the process that find_last_proc returns, and so the one
    // whose status delete_job saves.
    process *last = j->processes;
    while (last->next != j->processes)
      last = last->next;
    last->next = t;
    t->next = j->processes;
  }
  index_job_pid(pid, job_index);
  js.reaped_children++;
}

// Frees a closed circle and returns the number of processes freed. The list must be circular,
// since the loop ends only on coming back to chain; next is read before its record is deleted.
int discard_pipeline(process *chain) {
  if (chain == nullptr)
    return 0;
  int n = 0;
  process *p = chain;
  do {
    process *next = p->next;
    delete p;
    n++;
    p = next;
  } while (p != chain);
  return n;
}

// Empties one slot and brings the pid index, counters, range and current job back in line. Does
// nothing for a free slot or a frozen table.
void delete_job(int job_index, int dflags) {
  if (js.job_slots == 0 || jobs_list_frozen)
    return;
  job *temp = job_at(job_index);
  if (temp == nullptr)
    return;

  if (dflags & DJ_WARN_STOPPED)
    warn_deleting_stopped_job(job_index);

  // Saves the last process's status under its pid before the list is freed, so that bgp_search can
  // still answer for it once the job is gone.
  if ((dflags & DJ_NO_SAVE_STATUS) == 0)
    if (process *last = find_last_proc(job_index, 0))
      bgp_add(last->pid, process_exit_status(last->status));

  unindex_job(job_index);
  // The slot is emptied before the checks below, so that reset_job_indices and reset_current no
  // longer see this job.
  std::unique_ptr<job> gone = std::move(jobs[job_index]);
  // A job can be both the last made and the last asynchronous one; neither may dangle.
  if (gone.get() == js.last_made_job)
    js.last_made_job = nullptr;
  if (gone.get() == js.last_async_job)
    js.last_async_job = nullptr;

  int ndel = discard_pipeline(gone->processes);
  // Keeps the job's destructor from freeing the list a second time. The list is discarded here by
  // hand because its length is needed for the counters.
  gone->processes = nullptr;
  js.children_in_jobs -= ndel;
  if (gone->state == JS_DEAD) {
    js.reaped_children -= ndel;
    // mark_all_jobs_as_dead turns jobs dead without raising reaped_children, so the subtraction
    // can go below zero.
    if (js.reaped_children < 0)
      js.reaped_children = 0;
    js.dead_count--;
  }
  gone.reset();

  js.job_count--;
  if (js.job_count == 0)
    js.first_index = js.last_index = 0;
  else if (jobs[js.first_index] == nullptr || jobs[js.last_index] == nullptr)
    reset_job_indices();

  if (job_index == js.current || job_index == js.previous)
    reset_current();
}

// Makes an earlier use of pid unfindable. A dead job goes entirely, without saving a status that
// would answer for the pid again. A job that is not dead stays, but its matching process loses its
// pid.
void delete_old_job(pid_t pid) {
  int job_index = find_job(pid, 0, nullptr);
  if (job_index == NO_JOB)
    return;
  job *j = jobs[job_index].get();
  if (j->state == JS_DEAD) {
    delete_job(job_index, DJ_NO_SAVE_STATUS);
    return;
  }
  process *p = j->processes;
  do {
    if (p->pid == pid) {
      // The index entry goes first, while the process still carries the pid it is filed under.
      unindex_job_pid(pid, job_index);
      p->pid = 0;
    }
    p = p->next;
  } while (p != j->processes);
}

void cleanup_dead_jobs() {
  if (js.job_slots == 0 || jobs_list_frozen)
    return;
  reap_signalled_children();

  // Remembers the count of SIGCHLDs seen and raises queue_sigchld while jobs are deleted. If the
  // count has moved by the end and no outer holder remains, waitchld picks up the children that
  // ended meanwhile.
  auto os = sigchld;
  queue_sigchld++;
  for (int i = 0; i < js.job_slots; i++)
    if (jobs[i] && jobs[i]->state == JS_DEAD && (jobs[i]->flags & JF_NOTIFIED))
      delete_job(i, 0);
  coproc_reap();
  queue_sigchld--;
  if (queue_sigchld == 0 && os != sigchld)
    waitchld(-1, 0);
}

// Marking comes first because cleanup_dead_jobs deletes only dead jobs that carry JF_NOTIFIED.
void reap_dead_jobs() {
  mark_dead_jobs_as_notified(0);
  cleanup_dead_jobs();
}

// Returns the first free index after the packed jobs: 0 for an empty table, 1 when only slot 0 is
// taken. With a frozen table it returns job_slots, which makes stop_pipeline grow the table
// instead.
int compact_jobs_list(int) {
  if (js.job_slots == 0 || jobs_list_frozen)
    return js.job_slots;
  reap_dead_jobs();
  realloc_jobs_list();
  return (js.last_index || jobs[js.last_index]) ? js.last_index + 1 : 0;
}

// The system limit is the floor. If it is 1000, a request for 500 gives 1000, 5000 stays 5000, and
// 20000 is cut to 8192.
void set_maxchild(int nchild) {
  std::int64_t lmaxchild = system_child_max();
  std::int64_t n = nchild;
  if (n < lmaxchild)
    n = lmaxchild;
  else if (n > MAX_CHILD_MAX)
    n = MAX_CHILD_MAX;
  js.child_max = n;
}

void bgp_add(pid_t pid, int status) {
  auto *t = new bgp_entry;
  t->pid = pid;
  t->status = status;
  if (bgpids.tail)
    bgpids.tail->next = t;
  else
    bgpids.head = t;
  bgpids.tail = t;
  bgpids.count++;
  bgp_count(pid, 1);
  // A child_max still negative also passes this test; bgp_prune then looks up the real limit
  // before it drops anything.
  if (bgpids.count > js.child_max)
    bgp_prune();
}

// Removes the oldest entry of pid and returns 1, or 0 if there is none. The map lookup avoids a
// walk of the list for pids without a saved status.
int bgp_delete(pid_t pid) {
  if (bgp_pids.find(pid) == bgp_pids.end())
    return 0;
  bgp_entry *prev = nullptr;
  for (bgp_entry *p = bgpids.head; p; prev = p, p = p->next) {
    // The continue still runs the loop's step, so prev follows one entry behind p.
    if (p->pid != pid)
      continue;
    if (prev)
      prev->next = p->next;
    else
      bgpids.head = p->next;
    if (bgpids.tail == p)
      bgpids.tail = prev;
    delete p;
    bgpids.count--;
    bgp_count(pid, -1);
    return 1;
  }
  return 0;
}

// Returns -1 when no status is saved for pid.
int bgp_search(pid_t pid) {
  if (bgp_pids.find(pid) == bgp_pids.end())
    return -1;
  for (bgp_entry *p = bgpids.head; p; p = p->next)
    if (p->pid == pid)
      return p->status;
  return -1;
}

void bgp_clear() {
  for (bgp_entry *p = bgpids.head; p;) {
    bgp_entry *next = p->next;
    delete p;
    p = next;
  }
  bgpids = bgp_list{};
  bgp_pids.clear();
}

// Drops the oldest statuses until at most child_max remain.
void bgp_prune() {
  if (js.child_max < 0)
    js.child_max = system_child_max();
  while (bgpids.count > js.child_max && bgpids.head) {
    bgp_entry *old = bgpids.head;
    bgpids.head = old->next;
    if (bgpids.tail == old)
      bgpids.tail = nullptr;
    bgp_count(old->pid, -1);
    delete old;
    bgpids.count--;
  }
}

// Makes job_index current, then settles the previous job: a stopped one is preferred to a running
// one. If jobs 1 and 3 are stopped and 3 becomes current while the old current job 2 runs,
// previous is first 2, then 1.
void set_current_job(int job_index) {
  if (js.current != job_index) {
    js.previous = js.current;
    js.current = job_index;
  }
  // The former current job stays as previous only while it is stopped; otherwise a better
  // candidate is sought below.
  if (js.previous != js.current && js.previous != NO_JOB && job_in_state(js.previous, JS_STOPPED))
    return;
  if (job_in_state(js.current, JS_STOPPED)) {
    int candidate = job_last_stopped(js.current);
    if (candidate != NO_JOB) {
      js.previous = candidate;
      return;
    }
  }
  // With a running current job only lower slots are searched, so it does not find itself;
  // otherwise the whole table is. With no candidate, previous equals current.
  int candidate = job_in_state(js.current, JS_RUNNING) ? job_last_running(js.current)
                                                       : job_last_running(js.job_slots);
  js.previous = candidate != NO_JOB ? candidate : js.current;
}

// Chooses in order: the current job if stopped, the previous if stopped, the highest stopped job,
// the highest running job. set_current_job then works out the matching previous job.
void reset_current() {
  if (js.job_slots && job_in_state(js.current, JS_STOPPED)) {
    set_current_job(js.current);
    return;
  }
  int candidate = NO_JOB;
  if (js.job_slots) {
    if (job_in_state(js.previous, JS_STOPPED))
      candidate = js.previous;
    else
      candidate = job_last_stopped(js.job_slots);
    if (candidate == NO_JOB)
      candidate = job_last_running(js.job_slots);
  }
  if (candidate != NO_JOB)
    set_current_job(candidate);
  else
    js.current = js.previous = NO_JOB;
}

// Looks the pid up in job_pids and checks each candidate against its process list. The multimap
// gives no useful order, so the lowest job index wins explicitly. procp is written only on
// success.
int find_job(pid_t pid, int alive_only, process **procp) {
  int found = NO_JOB;
  process *found_proc = nullptr;
  auto [first, last] = job_pids.equal_range(pid);
  for (auto it = first; it != last; ++it) {
    int i = it->second;
    job *j = job_at(i);
    if (j == nullptr || j->processes == nullptr || (found != NO_JOB && i > found))
      continue;
    process *p = j->processes;
    do {
      if (p->pid == pid && (alive_only == 0 || process_alive(p))) {
        found = i;
        found_proc = p;
        break;
      }
      p = p->next;
    } while (p != j->processes);
  }
  if (found != NO_JOB && procp)
    *procp = found_proc;
  return found;
}

// A match in the_pipeline returns the matching process and leaves *jobp at NO_JOB. A match in a
// job returns the head of that job's list, which may be a different process.
process *find_pipeline(pid_t pid, int alive_only, int *jobp) {
  if (jobp)
    *jobp = NO_JOB;
  if (the_pipeline) {
    process *p = the_pipeline;
    do {
      if (p->pid == pid && (alive_only == 0 || process_alive(p)))
        return p;
      p = p->next;
    } while (p != the_pipeline);
  }
  int job_index = find_job(pid, alive_only, nullptr);
  if (jobp)
    *jobp = job_index;
  return job_index == NO_JOB ? nullptr : jobs[job_index]->processes;
}

process *find_process(pid_t pid, int alive_only, int *jobp) {
  process *first = find_pipeline(pid, alive_only, jobp);
  process *p = first;
  // Walks from the head that find_pipeline may have returned to the process that has the pid;
  // coming back to first means that it is not there.
  while (p && p->pid != pid) {
    p = p->next;
    if (p == first)
      return nullptr;
  }
  return p;
}

int get_job_by_pid(pid_t pid, int block) {
  if (block) {
    // The guard lasts until the lookup has its result, then restores the signal mask.
    sigchld_blocked blocked;
    return find_job(pid, 0, nullptr);
  }
  return find_job(pid, 0, nullptr);
}

process *find_last_proc(int job_index, int block) {
  // The optional holds the guard until the function returns, but creates it only on request.
  std::optional<sigchld_blocked> blocked;
  if (block)
    blocked.emplace();
  job *j = job_at(job_index);
  if (j == nullptr || j->processes == nullptr)
    return nullptr;
  process *p = j->processes;
  // The last process is the one whose next closes the circle; in a job this is the last one forked
  // or appended.
  while (p->next != j->processes)
    p = p->next;
  return p;
}

pid_t find_last_pid(int job_index, int block) {
  process *p = find_last_proc(job_index, block);
  return p ? p->pid : -1;
}

// Changes only the jobs' states and dead_count; the process records keep their status, and no job
// is removed.
void mark_all_jobs_as_dead() {
  if (js.job_slots == 0)
    return;
  sigchld_blocked blocked;
  for (int i = 0; i < js.job_slots; i++)
    if (jobs[i] && jobs[i]->state != JS_DEAD) {
      jobs[i]->state = JS_DEAD;
      js.dead_count++;
    }
}

// Flags dead jobs so that cleanup_dead_jobs may delete them. With force, every dead job not kept
// for wait is flagged; otherwise only as many as are needed to bring the dead processes near
// child_max.
void mark_dead_jobs_as_notified(int force) {
  if (js.job_slots == 0)
    return;
  // The ended jobs cannot hold more processes than all jobs do; loops ask after every pass, so
  // this is known before anything is blocked.
  if (!force) {
    if (js.child_max < 0)
      js.child_max = system_child_max();
    if (js.children_in_jobs <= js.child_max)
      return;
  }
  sigchld_blocked blocked;
  // A script keeps the job of $! for a later `wait $!`.
  auto keep_for_wait = [](int i) {
    return interactive_shell == 0 && find_last_pid(i, 0) == last_asynchronous_pid;
  };
  if (force) {
    for (int i = 0; i < js.job_slots; i++)
      if (job_in_state(i, JS_DEAD) && !keep_for_wait(i))
        jobs[i]->flags |= JF_NOTIFIED;
    return;
  }
  std::int64_t ndeadproc = 0;
  for (int i = 0; i < js.job_slots; i++)
    if (job_in_state(i, JS_DEAD))
      ndeadproc += processes_in_job(i);
  if (js.child_max < 0)
    js.child_max = system_child_max();
  if (ndeadproc <= js.child_max)
    return;
  for (int i = 0; i < js.job_slots; i++) {
    if (!job_in_state(i, JS_DEAD) || keep_for_wait(i))
      continue;
    // Stops before the job whose removal would reach the limit. With child_max 32 and 40 dead jobs
    // of one process each, seven are flagged and 33 stay.
    ndeadproc -= processes_in_job(i);
    if (ndeadproc <= js.child_max)
      break;
    jobs[i]->flags |= JF_NOTIFIED;
  }
}

void delete_all_jobs(int running_only) {
  sigchld_blocked blocked;
  if (js.job_slots && running_only == 0 && jobs_list_frozen == 0) {
    // Every job goes and so do the saved statuses, so there is nothing to save one by one: a
    // subshell of a script with thousands of jobs starts at once.
    for (int i = 0; i < js.job_slots; i++)
      warn_deleting_stopped_job(i);
    jobs.reset();
    job_pids.clear();
    js.job_slots = js.first_index = js.last_index = js.job_count = 0;
    js.children_in_jobs = js.reaped_children = js.dead_count = 0;
    js.last_made_job = js.last_async_job = nullptr;
    js.current = js.previous = NO_JOB;
  }
  if (js.job_slots) {
    // Cleared before the loop so that delete_job does not choose a new current job after each
    // deletion.
    js.current = js.previous = NO_JOB;
    for (int i = 0; i < js.job_slots; i++)
      if (jobs[i] && (running_only == 0 || jobs[i]->state == JS_RUNNING))
        delete_job(i, DJ_WARN_STOPPED);
    if (running_only == 0) {
      jobs.reset();
      job_pids.clear();
      js.job_slots = 0;
      js.first_index = js.last_index = js.job_count = 0;
    }
  }
  if (running_only == 0)
    bgp_clear();
}

void freeze_jobs_list() { jobs_list_frozen = 1; }
void unfreeze_jobs_list() { jobs_list_frozen = 0; }

namespace {

// Sends sig to a job's process group, then SIGCONT when it is stopped and cont_stopped is set.
// A job in the shell's own group (made without job control) gets sig process by process instead,
// so that the shell never signals itself.
void signal_job(job *j, int sig, bool cont_stopped) {
  // Decided from the job's state before any signal goes out.
  bool cont = cont_stopped && j->state == JS_STOPPED;
  // The test for a positive group matters because killpg with 0 would signal the shell's own
  // group.
  if (j->pgrp != shell_pgrp && j->pgrp > 0) {
    killpg(j->pgrp, sig);
    if (cont)
      killpg(j->pgrp, SIGCONT);
    return;
  }
  process *p = j->processes;
  do {
    // Processes whose pid was set to 0 by delete_old_job are skipped: kill with pid 0 would reach
    // the shell's whole group.
    if (p->pid > 0 && process_alive(p)) {
      kill(p->pid, sig);
      if (cont && WIFSTOPPED(p->status))
        kill(p->pid, SIGCONT);
    }
    p = p->next;
  } while (p != j->processes);
}

} // namespace

void terminate_stopped_jobs() {
  sigchld_blocked blocked;
  for (int i = 0; i < js.job_slots; i++)
    if (job_in_state(i, JS_STOPPED)) {
      // A stopped process does not act on SIGTERM until it is continued, hence the SIGCONT after
      // it.
      signal_job(jobs[i].get(), SIGTERM, false);
      signal_job(jobs[i].get(), SIGCONT, false);
    }
}

void hangup_all_jobs() {
  sigchld_blocked blocked;
  for (int i = 0; i < js.job_slots; i++)
    if (jobs[i] && (jobs[i]->flags & JF_NO_HANGUP) == 0)
      signal_job(jobs[i].get(), SIGHUP, true);
}

int count_all_jobs() {
  sigchld_blocked blocked;
  int n = 0;
  for (int i = 0; i < js.job_slots; i++)
    if (jobs[i] && jobs[i]->state != JS_DEAD)
      n++;
  return n;
}

// Signals the group only if it is not the shell's own; SIGCONT lets stopped members act on the
// SIGTERM.
void terminate_current_pipeline() {
  if (pipeline_pgrp && pipeline_pgrp != shell_pgrp) {
    killpg(pipeline_pgrp, SIGTERM);
    killpg(pipeline_pgrp, SIGCONT);
  }
}

// Called repeatedly while a pipeline is forked, it has an effect only the first time: a leftover
// pipeline is dropped then, and later calls leave the collected processes alone until
// stop_making_children.
void making_children() {
  if (already_making_children)
    return;
  already_making_children = 1;
  start_pipeline();
}

void stop_making_children() { already_making_children = 0; }

void start_pipeline() {
  if (the_pipeline) {
    cleanup_the_pipeline();
    pipeline_pgrp = 0;
  }
}

void cleanup_the_pipeline() {
  if (the_pipeline == nullptr)
    return;
  // SIGCHLD's handler only counts: nothing else takes the pipeline while it is let go.
  process *disposer = the_pipeline;
  // Unlinked before it is freed, so the global never points at deleted records.
  the_pipeline = nullptr;
  discard_pipeline(disposer);
}

// Sends no signal; it only drops the records of the pipeline and ends the collecting state.
void kill_current_pipeline() {
  stop_making_children();
  start_pipeline();
}

// An entry is pushed even when there is no pipeline, so that each save pairs with one restore.
// Without clear, the_pipeline and the saved entry share the same list.
void save_pipeline(int clear) {
  sigchld_blocked blocked;
  saved_pipelines.push_back({the_pipeline, already_making_children});
  if (clear)
    the_pipeline = nullptr;
}

void restore_pipeline(int discard) {
  process *old;
  {
    sigchld_blocked blocked;
    old = the_pipeline;
    // With nothing saved, restoring leaves no pipeline and the collecting flag off.
    saved_pipeline_entry saved{nullptr, 0};
    if (!saved_pipelines.empty()) {
      saved = saved_pipelines.back();
      saved_pipelines.pop_back();
    }
    the_pipeline = saved.pipeline;
    already_making_children = saved.already_making_children;
  }
  // After a save without clear, old can be the very list just restored, which must not be freed.
  if (discard && old && old != the_pipeline)
    discard_pipeline(old);
}

// Turns the_pipeline into a job and returns its index, or the current job's index if there was no
// pipeline. It first clears notified dead jobs, then finds a slot, builds the job, and sets it up
// as background or foreground.
int stop_pipeline(int async, std::unique_ptr<command> deferred) {
  // No SIGCHLD is held off while the job is made: its handler only counts, and the children are
  // reaped at safe points, never while the table changes.
  cleanup_dead_jobs();

  if (js.job_slots == 0) {
    jobs = std::make_unique<std::unique_ptr<job>[]>(JOB_SLOTS);
    js.job_slots = JOB_SLOTS;
    js.first_index = js.last_index = js.job_count = 0;
  }

  int i;
  if (interactive) {
    // Interactive shells take the slot just above the highest occupied one. Gaps below are not
    // filled, so with jobs in slots 0 and 2 the new one gets 3.
    for (i = js.job_slots; i && jobs[i - 1] == nullptr; i--)
      ;
  } else {
    // Starts just behind last_index and does not look back, so free slots in front are not reused
    // here. last_index 0 can mean an empty table or a job in slot 0, so slot 0 is tested itself.
    for (i = js.last_index ? js.last_index + 1 : 0; i < js.job_slots; i++)
      if (jobs[i] == nullptr)
        break;
  }
  if ((interactive_shell == 0 || subshell_environment) && i == js.job_slots &&
      js.job_slots >= MAX_JOBS_IN_ARRAY)
    i = compact_jobs_list(0);
  // Reached with a full table, and also when a frozen table made compact_jobs_list return
  // job_slots.
  if (i == js.job_slots)
    grow_jobs_list();

  job *newjob = nullptr;
  if (the_pipeline) {
    auto made = std::make_unique<job>();
    // the_pipeline runs newest to oldest; the job's list runs in fork order.
    int n = 0;
    process *p = the_pipeline;
    process *oldest = nullptr;
    do {
      n++;
      oldest = p;
      p = p->next;
    } while (p != the_pipeline);
    // Opens the circle so that the reversing loop below ends at null.
    oldest->next = nullptr;
    process *reversed = nullptr;
    for (p = the_pipeline; p;) {
      process *next = p->next;
      p->next = reversed;
      reversed = p;
      p = next;
    }
    the_pipeline->next = reversed; // the newest, now last, closes the circle
    made->processes = reversed;
    the_pipeline = nullptr;

    made->pgrp = pipeline_pgrp;
    pipeline_pgrp = 0;
    made->flags = job_control ? JF_JOB_CONTROL : 0;

    bool any_running = false, any_stopped = false;
    p = made->processes;
    do {
      any_running |= p->running == PROC_RUNNING;
      any_stopped |= WIFSTOPPED(p->status);
      p = p->next;
    } while (p != made->processes);
    // One running process makes the whole job running; it is stopped only if none runs and at
    // least one is stopped, and dead otherwise.
    made->state = any_running ? JS_RUNNING : any_stopped ? JS_STOPPED : JS_DEAD;
    made->working_directory = job_working_directory();
    made->deferred_command = std::move(deferred);

    // The raw pointer stays valid after the move into the table, because only ownership changes
    // hands.
    newjob = made.get();
    jobs[i] = std::move(made);
    // Comes after the job is in its slot, since index_job reads the pids from there.
    index_job(i);
    if (newjob->state == JS_DEAD) {
      js.reaped_children += n;
      js.dead_count++;
    }
    js.children_in_jobs += n;
    js.last_index = i;
    js.job_count++;
    js.last_made_job = newjob;
  }

  if (async) {
    if (newjob) {
      newjob->flags &= ~JF_FOREGROUND;
      newjob->flags |= JF_ASYNC;
      js.last_async_job = newjob;
    }
    // Lets the new background job become current if no stopped job takes precedence.
    reset_current();
  } else if (newjob) {
    newjob->flags |= JF_FOREGROUND;
    // The terminal changes hands only under job control, for a job with its own group, and not
    // from within an asynchronous subshell.
    if (job_control && newjob->pgrp && (subshell_environment & SUBENV_ASYNC) == 0)
      maybe_give_terminal_to(shell_pgrp, newjob->pgrp, 0);
  }

  stop_making_children();
  return newjob ? i : js.current;
}
