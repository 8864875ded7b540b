// Processes and jobs: forking through make_child, building pipelines into jobs, the job table's
// placement and upkeep, waiting and reaping, the saved statuses and the status conversions.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "execute_cmd.h"
#include "flags.h"
#include "jobs.h"
#include "lib/sh/oslib.h"
#include "shell.h"
#include "sig.h"
#include "variables.h"

namespace {

void reset_jobs() {
  jobs_list_frozen = 0;
  kill_current_pipeline();
  delete_all_jobs(0);
  init_job_stats();
  last_asynchronous_pid = last_made_pid = -1;
  sigchld = 0;
  queue_sigchld = waiting_for_child = child_caught_sigint = 0;
  wait_sigint_received = 0;
  wait_signal_received = 0;
  last_command_exit_signal = 0;
  pipeline_pgrp = 0;
  job_control = 0;
  pipefail_opt = 0;
  interactive = interactive_shell = 0;
  posixly_correct = 0;
  signal(SIGCHLD, SIG_DFL);
  while (waitpid(-1, nullptr, WNOHANG) > 0)
    ;
}

class JobsTest : public ::testing::Test {
protected:
  void SetUp() override { reset_jobs(); }
  void TearDown() override { reset_jobs(); }
};

// Forks one child that leaves at once with `code`; the parent gets its pid.
pid_t fork_exiting(int code, int async = 0) {
  pid_t pid = make_child(std::string("exit ") + std::to_string(code), async);
  if (pid == 0)
    _exit(code);
  return pid;
}

// Forks a child that runs a program.
pid_t fork_program(const char *path, const char *arg = nullptr, int async = 0) {
  pid_t pid = make_child(std::string(path), async);
  if (pid == 0) {
    execl(path, path, arg, static_cast<char *>(nullptr));
    _exit(127);
  }
  return pid;
}

std::vector<std::string> pipestatus() {
  std::vector<std::string> out;
  array *a = array_cell(find_variable("PIPESTATUS"));
  for (array_element *e = array_first_element(a); e != a->head; e = e->next)
    out.push_back(*e->value);
  return out;
}

std::vector<std::string> job_commands(int job_index) {
  std::vector<std::string> out;
  process *p = jobs[job_index]->processes;
  do {
    out.push_back(p->command.value_or(""));
    p = p->next;
  } while (p != jobs[job_index]->processes);
  return out;
}

bool no_children_left() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// A record of a process that was never forked, for the table's bookkeeping.
int store_fake_job(pid_t pid, int async = 1) {
  add_process("fake", pid);
  return stop_pipeline(async, nullptr);
}

TEST(JobStatus, ConversionsOfWaitStatuses) {
  struct {
    int status, exit_status, exit_signal;
  } cases[] = {
      {0, 0, 0},
      {3 << 8, 3, 0},
      {255 << 8, 255, 0},
      {SIGTERM, 128 + SIGTERM, SIGTERM},
      {SIGKILL | 0x80, 128 + SIGKILL, SIGKILL}, // with the core-dump bit
      {(SIGTSTP << 8) | 0x7f, 0, 0},            // stopped
  };
  for (auto &c : cases) {
    EXPECT_EQ(process_exit_status(c.status), c.exit_status) << c.status;
    EXPECT_EQ(process_exit_signal(c.status), c.exit_signal) << c.status;
  }
}

TEST_F(JobsTest, ForegroundProgramsGiveTheirStatus) {
  pid_t pid = fork_program("/bin/true");
  int job_index = stop_pipeline(0, nullptr);
  ASSERT_GE(job_index, 0);
  EXPECT_EQ(wait_for(pid), 0);
  pid = fork_program("/bin/false");
  stop_pipeline(0, nullptr);
  EXPECT_EQ(wait_for(pid), 1);
  EXPECT_EQ(last_command_exit_signal, 0);
  EXPECT_EQ(pipestatus(), std::vector<std::string>{"1"});
  EXPECT_EQ(last_asynchronous_pid, -1);
  EXPECT_EQ(last_made_pid, pid);
  EXPECT_EQ(js.job_count, 0) << "a reported foreground job leaves the table";
  EXPECT_TRUE(no_children_left());
}

TEST_F(JobsTest, AProgramKilledBySignalGives128PlusTheSignal) {
  pid_t pid = fork_program("/bin/sleep", "100");
  stop_pipeline(0, nullptr);
  kill(pid, SIGKILL);
  EXPECT_EQ(wait_for(pid), 128 + SIGKILL);
  EXPECT_EQ(last_command_exit_signal, SIGKILL);
  EXPECT_TRUE(no_children_left());
}

TEST_F(JobsTest, APipelineBecomesOneJobInForkOrder) {
  for (int code : {0, 1, 2})
    fork_exiting(code);
  pid_t last = the_pipeline->pid;
  int job_index = stop_pipeline(0, nullptr);
  EXPECT_EQ(job_commands(job_index), (std::vector<std::string>{"exit 0", "exit 1", "exit 2"}));
  EXPECT_EQ(the_pipeline, nullptr);
  EXPECT_EQ(already_making_children, 0);
  EXPECT_EQ(pipeline_pgrp, 0);
  EXPECT_EQ(wait_for(last), 2);
  EXPECT_EQ(pipestatus(), (std::vector<std::string>{"0", "1", "2"}));
}

TEST_F(JobsTest, PipefailTakesTheRightmostFailure) {
  struct {
    std::vector<int> codes;
    int pipefail, expected;
  } cases[] = {
      {{1, 0}, 0, 0}, {{1, 0}, 1, 1}, {{3, 4, 0}, 1, 4}, {{0, 0}, 1, 0}, {{3, 4, 0}, 0, 0},
  };
  for (auto &c : cases) {
    pipefail_opt = c.pipefail;
    for (int code : c.codes)
      fork_exiting(code);
    pid_t last = the_pipeline->pid;
    stop_pipeline(0, nullptr);
    EXPECT_EQ(wait_for(last), c.expected) << "pipefail " << c.pipefail << " first " << c.codes[0];
  }
}

TEST_F(JobsTest, APipelineOf200Commands) {
  for (int i = 0; i < 200; i++)
    fork_exiting(i % 7);
  pid_t last = the_pipeline->pid;
  int job_index = stop_pipeline(0, nullptr);
  EXPECT_EQ(processes_in_job(job_index), 200);
  EXPECT_EQ(wait_for(last), 199 % 7);
  auto ps = pipestatus();
  ASSERT_EQ(ps.size(), 200u);
  EXPECT_EQ(ps[0], "0");
  EXPECT_EQ(ps[13], "6");
  EXPECT_TRUE(no_children_left());
}

TEST_F(JobsTest, AThousandBackgroundJobsAreWaitedFor) {
  std::vector<pid_t> pids;
  for (int i = 0; i < 1000; i++) {
    pids.push_back(fork_exiting(i % 256, 1));
    stop_pipeline(1, nullptr);
    EXPECT_EQ(last_asynchronous_pid, pids.back());
  }
  EXPECT_EQ(js.job_count, 1000);
  EXPECT_EQ(wait_for_single_pid(pids[3]), 3);
  EXPECT_EQ(wait_for_single_pid(pids[300]), 300 % 256);
  wait_for_background_pids();
  // Only the job of $! may stay, for a later `wait $!`, when it had ended before the wait got
  // to it.
  EXPECT_LE(js.job_count, 1);
  if (js.job_count == 1) {
    EXPECT_NE(find_job(pids.back(), 0, nullptr), -1);
  }
  EXPECT_EQ(js.living_children, 0);
  EXPECT_TRUE(no_children_left());
}

TEST_F(JobsTest, ABackgroundStatusOutlivesItsJob) {
  pid_t pid = fork_exiting(7, 1);
  int job_index = stop_pipeline(1, nullptr);
  EXPECT_EQ(jobs[job_index]->flags & (JF_ASYNC | JF_FOREGROUND), JF_ASYNC);
  EXPECT_EQ(js.current, job_index);
  EXPECT_EQ(wait_for_single_pid(pid), 7);
  EXPECT_EQ(wait_for_single_pid(pid), 7) << "the dead job is still in the table";
  cleanup_dead_jobs();
  EXPECT_EQ(js.job_count, 0);
  EXPECT_EQ(bgp_search(pid), 7);
  EXPECT_EQ(wait_for_single_pid(pid), 7) << "now from the saved statuses";
}

TEST_F(JobsTest, WaitingForAnUnknownPid) {
  struct {
    int (*wait)(pid_t);
    const char *message;
  } cases[] = {
      {wait_for, "wait_for: No record of process 999999"},
      {wait_for_single_pid, "wait: pid 999999 is not a child of this shell"},
  };
  for (auto &c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(c.wait(999999), 127);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr(c.message));
  }
}

TEST_F(JobsTest, WaitForAnyJobTakesEachFinishedJobOnce) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fork_exiting(5, 1);
  stop_pipeline(1, nullptr);
  pid_t slow = make_child(std::string("slow"), 1);
  if (slow == 0) {
    char c;
    close(fds[1]);
    _exit(read(fds[0], &c, 1) == 0 ? 6 : 1);
  }
  stop_pipeline(1, nullptr);
  close(fds[0]);
  EXPECT_EQ(wait_for_any_job(), 5);
  close(fds[1]);
  EXPECT_EQ(wait_for_any_job(), 6);
  EXPECT_EQ(wait_for_any_job(), -1);
}

TEST_F(JobsTest, TheChildStartsWithTheTopLevelMaskAndTheParentKeepsItsOwn) {
  sigset_t before, after;
  sigprocmask(SIG_SETMASK, nullptr, &before);
  pid_t pid = make_child(std::string("mask"), 0);
  if (pid == 0) {
    sigset_t now;
    sigprocmask(SIG_SETMASK, nullptr, &now);
    _exit(sigismember(&now, SIGCHLD) || sigismember(&now, SIGINT) ? 1 : 0);
  }
  sigprocmask(SIG_SETMASK, nullptr, &after);
  EXPECT_FALSE(sigismember(&after, SIGCHLD));
  EXPECT_FALSE(sigismember(&after, SIGINT));
  stop_pipeline(0, nullptr);
  EXPECT_EQ(wait_for(pid), 0);
}

TEST_F(JobsTest, TheSigchldHandlerOnlyCountsAndWakesTheSignalPipe) {
  set_sigchld_handler();
  ASSERT_EQ(open_signal_pipe(), 0);
  drain_signal_pipe();
  pid_t pid = fork_exiting(4, 1);
  int job_index = stop_pipeline(1, nullptr);
  pollfd pfd{signal_pipe_read_fd, POLLIN, 0};
  int ready;
  while ((ready = poll(&pfd, 1, 10000)) < 0 && errno == EINTR)
    ;
  ASSERT_EQ(ready, 1);
  EXPECT_GT(sigchld, 0);
  EXPECT_EQ(jobs[job_index]->state, JS_RUNNING) << "nothing is reaped inside the handler";
  reap_signalled_children();
  EXPECT_EQ(jobs[job_index]->state, JS_DEAD);
  EXPECT_EQ(job_exit_status(job_index), 4);
  EXPECT_EQ(wait_for_single_pid(pid), 4);
}

// The SIGINT handler the shell had before wait_for installed its own.
volatile std::sig_atomic_t outer_sigint_seen = 0;
void outer_sigint_handler(int) { outer_sigint_seen = 1; }

// In the child: waits until the parent blocks collecting children, so that the interrupt reaches
// it in the middle of the wait.
void wait_until_parent_waits() {
  std::string path = "/proc/" + std::to_string(getppid()) + "/wchan";
  for (int i = 0; i < 10000; i++) {
    char buf[64] = {};
    int fd = open(path.c_str(), O_RDONLY);
    ssize_t n = fd >= 0 ? read(fd, buf, sizeof buf - 1) : -1;
    if (fd >= 0)
      close(fd);
    if (n > 0 && std::string(buf).find("do_wait") != std::string::npos)
      return;
    usleep(1000);
  }
}

// A program that handles the interrupt tidies up before it leaves; the shell has taken note of
// the interrupt by then.
void catch_by_exiting(int) {
  usleep(100000);
  _exit(0);
}

TEST_F(JobsTest, AnInterruptDuringAWaitIsSettledByTheForegroundChild) {
  struct {
    bool child_catches;
    int status, shell_interrupted;
  } cases[] = {{false, 128 + SIGINT, 1}, {true, 0, 0}};
  for (auto &c : cases) {
    outer_sigint_seen = 0;
    set_signal_handler(SIGINT, outer_sigint_handler);
    pid_t pid = make_child(std::string("interrupted"), 0);
    if (pid == 0) {
      set_signal_handler(SIGINT, c.child_catches ? catch_by_exiting : SIG_DFL);
      wait_until_parent_waits();
      // As from the terminal: the shell and its foreground child both get the interrupt.
      kill(getppid(), SIGINT);
      raise(SIGINT);
      _exit(1);
    }
    stop_pipeline(0, nullptr);
    EXPECT_EQ(wait_for(pid), c.status) << c.child_catches;
    EXPECT_EQ(outer_sigint_seen, c.shell_interrupted) << c.child_catches;
    EXPECT_EQ(set_signal_handler(SIGINT, SIG_DFL), outer_sigint_handler)
        << "the shell's own handler is back";
  }
}

void record_wait_signal(int sig) { wait_signal_received = sig; }

TEST_F(JobsTest, ATrappedSignalEndsTheWaitOfTheWaitBuiltin) {
  struct sigaction act {};
  act.sa_handler = record_wait_signal;
  sigaction(SIGUSR1, &act, nullptr); // no restart: the wait returns on EINTR
  pid_t pid = make_child(std::string("sleeper"), 1);
  if (pid == 0) {
    set_signal_handler(SIGUSR1, SIG_DFL);
    wait_until_parent_waits();
    kill(getppid(), SIGUSR1);
    pause();
    _exit(1);
  }
  stop_pipeline(1, nullptr);
  EXPECT_EQ(wait_for_single_pid(pid), 128 + SIGUSR1);
  set_signal_handler(SIGUSR1, SIG_DFL);
  wait_signal_received = 0;
  kill(pid, SIGKILL);
  EXPECT_EQ(wait_for_single_pid(pid), 128 + SIGKILL) << "the child is still known";
}

TEST_F(JobsTest, HangingUpSparesTheMarkedJobsAndNeverTheShell) {
  pid_t hung = fork_program("/bin/sleep", "100", 1);
  stop_pipeline(1, nullptr);
  pid_t spared = fork_program("/bin/sleep", "100", 1);
  int spared_job = stop_pipeline(1, nullptr);
  jobs[spared_job]->flags |= JF_NO_HANGUP;
  EXPECT_EQ(count_all_jobs(), 2);
  hangup_all_jobs();
  EXPECT_EQ(wait_for_single_pid(hung), 128 + SIGHUP);
  EXPECT_EQ(count_all_jobs(), 1);
  kill(spared, SIGKILL);
  EXPECT_EQ(wait_for_single_pid(spared), 128 + SIGKILL);
  EXPECT_EQ(count_all_jobs(), 0);
}

TEST_F(JobsTest, SavedPipelinesNest) {
  add_process("outer", 900001);
  save_pipeline(1);
  EXPECT_EQ(the_pipeline, nullptr);
  add_process("middle", 900002);
  save_pipeline(1);
  add_process("inner", 900003);
  restore_pipeline(1);
  ASSERT_NE(the_pipeline, nullptr);
  EXPECT_EQ(the_pipeline->pid, 900002);
  EXPECT_EQ(the_pipeline->next, the_pipeline);
  restore_pipeline(1);
  ASSERT_NE(the_pipeline, nullptr);
  EXPECT_EQ(the_pipeline->pid, 900001);
  EXPECT_EQ(the_pipeline->next, the_pipeline);
  kill_current_pipeline();
  EXPECT_EQ(the_pipeline, nullptr);
}

TEST_F(JobsTest, StopPipelineWithoutChildrenMakesNoJob) {
  EXPECT_EQ(stop_pipeline(0, nullptr), -1);
  int job_index = store_fake_job(900001);
  EXPECT_EQ(stop_pipeline(0, nullptr), job_index) << "the current job";
}

TEST_F(JobsTest, PlacementGrowthAndDeletion) {
  for (int i = 0; i < 8; i++)
    EXPECT_EQ(store_fake_job(900001 + i), i);
  EXPECT_EQ(js.job_slots, 8);
  EXPECT_EQ(store_fake_job(900100), 8);
  EXPECT_EQ(js.job_slots, 16) << "the ninth job grows the table";
  EXPECT_EQ(js.current, 8);
  EXPECT_EQ(js.previous, 7);

  // A script puts a new job in the first free slot after the newest.
  delete_job(2, 0);
  EXPECT_EQ(store_fake_job(900101), 9);
  EXPECT_EQ(js.job_count, 9);
  EXPECT_EQ(bgp_search(900003), 0) << "the deleted job's status is saved";

  // An interactive shell puts it right after the highest occupied slot.
  interactive = 1;
  delete_job(9, DJ_NO_SAVE_STATUS);
  EXPECT_EQ(bgp_search(900101), -1);
  EXPECT_EQ(store_fake_job(900102), 9);
  delete_job(9, 0);
  delete_job(8, 0);
  EXPECT_EQ(store_fake_job(900103), 8);
  EXPECT_EQ(js.last_index, 8);
}

TEST_F(JobsTest, TheIndicesFollowTheOldestAndTheNewestJob) {
  for (int i = 0; i < 4; i++)
    store_fake_job(900001 + i);
  delete_job(0, 0);
  EXPECT_EQ(js.first_index, 1);
  delete_job(3, 0);
  EXPECT_EQ(js.last_index, 2);
  delete_job(1, 0);
  EXPECT_EQ(js.first_index, 2);
  EXPECT_EQ(js.last_index, 2);
  delete_job(2, 0);
  EXPECT_EQ(js.job_count, 0);
  EXPECT_EQ(js.first_index, 0);
  EXPECT_EQ(js.last_index, 0);
  EXPECT_EQ(js.current, -1);
  EXPECT_EQ(js.previous, -1);
}

TEST_F(JobsTest, CompactionKeepsOrderAndTheCurrentJobs) {
  struct {
    int kept, slots;
  } cases[] = {{3, 8}, {5, 16}, {8, 16}, {12, 16}, {0, 8}};
  for (auto &c : cases) {
    reset_jobs();
    for (int i = 0; i < 20; i++)
      store_fake_job(900001 + i);
    for (int i = 0; i < 20 - c.kept; i++)
      delete_job(2 * i < 20 ? 2 * i : 2 * (i - 10) + 1, DJ_NO_SAVE_STATUS);
    int current_pid = js.current >= 0 ? jobs[js.current]->processes->pid : 0;
    compact_jobs_list(0);
    EXPECT_EQ(js.job_slots, c.slots) << c.kept;
    EXPECT_EQ(js.job_count, c.kept);
    pid_t prev = 0;
    for (int i = 0; i < c.kept; i++) {
      ASSERT_TRUE(jobs[i]) << c.kept << " " << i;
      EXPECT_GT(jobs[i]->processes->pid, prev);
      prev = jobs[i]->processes->pid;
      EXPECT_EQ(find_job(prev, 0, nullptr), i) << "the lookup by pid follows the move";
    }
    if (c.kept)
      EXPECT_EQ(jobs[js.current]->processes->pid, current_pid);
    else
      EXPECT_EQ(js.current, -1);
  }
}

TEST_F(JobsTest, AReusedPidForgetsTheOldRecords) {
  int dead = store_fake_job(900001);
  jobs[dead]->state = JS_DEAD;
  js.dead_count++;
  int alive = store_fake_job(900002);
  delete_old_job(900001);
  EXPECT_EQ(js.job_count, 1);
  EXPECT_EQ(bgp_search(900001), -1) << "no status saved for a reused pid";
  delete_old_job(900002);
  EXPECT_EQ(jobs[alive]->processes->pid, 0) << "a live job's record never matches again";
  EXPECT_EQ(find_job(900002, 0, nullptr), -1);
}

TEST_F(JobsTest, SavedStatusesAreBoundedByChildMax) {
  js.child_max = 3;
  for (int i = 1; i <= 5; i++)
    bgp_add(900000 + i, i);
  EXPECT_EQ(bgpids.count, 3);
  EXPECT_EQ(bgp_search(900001), -1);
  EXPECT_EQ(bgp_search(900003), 3);
  EXPECT_EQ(bgp_delete(900005), 1);
  EXPECT_EQ(bgp_delete(900005), 0);
  EXPECT_EQ(bgpids.tail->pid, 900004);
  bgp_add(900002, 9);
  EXPECT_EQ(bgp_search(900002), 9);

  set_maxchild(1);
  EXPECT_EQ(js.child_max, getmaxchild() > 0 ? getmaxchild() : 32);
  bgp_clear();
  EXPECT_EQ(bgpids.count, 0);
  EXPECT_EQ(bgpids.head, nullptr);
}

} // namespace
