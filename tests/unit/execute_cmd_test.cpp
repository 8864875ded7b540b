// The dispatcher's contract before the shell has a reader loop: command trees from the parser
// run in a forked test process, whose output and exit status the test reads.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "execute_cmd.h"
#include "flags.h"
#include "parse/parse_text.h"
#include "shell_state.h"
#include "sig.h"
#include "store_fixture.h"
#include "variables.h"

namespace {

struct run_result {
  std::string out;
  int status;
};

// Runs each command of text in a child process, as a script would, and gives back what it wrote
// on standard output and standard error, and the status of the last command.
run_result run_script(const std::string &text, void (*setup)() = nullptr) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[1]);
    reset_shell_state();
    bind_variable("PATH", "/usr/bin:/bin", 0);
    if (setup)
      setup();
    parse_text_result parsed = parse_text(text, "test");
    int status = 0;
    try {
      for (auto &c : parsed.commands)
        status = execute_command(c.get());
    } catch (top_level_unwind &) {
      status = last_command_exit_value;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
  }
  close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0)
    out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  return {out, WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st)};
}

TEST(ExecuteCommand, ProgramsListsAndPipelines) {
  struct {
    const char *script;
    const char *out;
    int status;
  } cases[] = {
      {"/bin/echo hi", "hi\n", 0},
      {"echo a b | tr a-z A-Z", "A B\n", 0},
      {"true && echo yes; false && echo no; false || echo or", "yes\nor\n", 0},
      {"false | true", "", 0},
      {"true | false", "", 1},
      {"! true", "", 1},
      {"(false)", "", 1},
      {"! (false)", "", 0},
      {"{ echo a; echo b; } | wc -l", "2\n", 0},
      {"for i in 1 2 3; do echo x; done", "x\nx\nx\n", 0},
      {"f() { echo in f; }; f | tr a-z A-Z; f", "IN F\nin f\n", 0},
      {"case abc in a*) echo 1 ;& x) echo 2 ;;& *c) echo 3 ;; esac", "1\n2\n3\n", 0},
      {"if false; then echo t; elif true; then echo e; else echo x; fi", "e\n", 0},
  };
  for (const auto &c : cases) {
    run_result r = run_script(c.script);
    EXPECT_EQ(r.out, c.out) << c.script;
    EXPECT_EQ(r.status, c.status) << c.script;
  }
}

TEST(ExecuteCommand, NotFoundAndNotExecutable) {
  run_result r = run_script("no_such_command_here");
  EXPECT_EQ(r.status, 127);
  EXPECT_NE(r.out.find("no_such_command_here: command not found"), std::string::npos) << r.out;
  r = run_script("/");
  EXPECT_EQ(r.status, 126);
  EXPECT_NE(r.out.find("Is a directory"), std::string::npos) << r.out;
}

// With lastpipe the last element runs in the shell; with pipefail the status is the rightmost
// failing element's, the shell's own element included.
TEST(ExecuteCommand, LastpipeAndPipefail) {
  auto setup = [] {
    lastpipe_opt = 1;
    pipefail_opt = 1;
  };
  struct {
    const char *script;
    int status;
  } cases[] = {
      {"false | (exit 3) | true", 3},
      {"(exit 3) | (exit 2) | true", 2},
      {"true | (exit 4)", 4},
      {"(exit 5) | f() { :; }", 5},
      {"true | true", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(run_script(c.script, setup).status, c.status) << c.script;
  run_result r = run_script("echo hi | { x=2; cat; }; echo $x", setup);
  EXPECT_EQ(r.out, "hi\n2\n");
}

// Recursion without a limit stops with a message before the stack runs out.
TEST(ExecuteCommand, RunawayRecursionIsStopped) {
  run_result r = run_script("f() { f; }; f");
  EXPECT_NE(r.out.find("f: maximum function nesting level exceeded"), std::string::npos) << r.out;
}

} // namespace
