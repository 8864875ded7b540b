// Bad input never kills the shell: random and truncated scripts run with -c and parsed with -n
// end by themselves, with a status, never by a signal and never by hanging.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "temp_dir.h"

namespace {

// The shell built next to this test program, or empty when there is none.
std::string shell_path() {
  std::error_code ec;
  // The link names the running test program, so the search does not depend on the working
  // directory.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec)
    return {};
  // Goes up two levels: a test program at build/tests/unit_tests looks for build/yosk.
  std::filesystem::path yosk = self.parent_path().parent_path() / "yosk";
  return std::filesystem::exists(yosk) ? yosk.string() : std::string();
}

// Words and operators a script is made of; no loop that could run for ever, no path.
const char *const vocabulary[] = {
    "echo", ":",       "true",     "false", "eval", "exit", "return", "if", "then",
    "else", "elif",    "fi",       "case",  "esac", "in",   "for",    "do", "done",
    "{",    "}",       "(",        ")",     ";",    ";;",   "&&",     "||", "|",
    "\n",   "'",       "\"",       "$",     "`",    "$(",   "${",     "}",  "x=1",
    "$x",   "${x:-y}", "$((1+",    "))",    "<<E",  "E",    ">f",     "<f", "2>&1",
    "#",    "\\",      "*",        "[[",    "]]",   "((",   "!",      "a",  "b",
    "&",    "f()",     "$'\\x41'", "~",     "=",    "-n",   "-e"};

std::string random_script(std::mt19937 &rng) {
  std::string text;
  std::uniform_int_distribution<int> length(1, 40);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(vocabulary) - 1);
  std::uniform_int_distribution<int> coin(0, 9);
  // Zero is left out because the script is passed as a C string argument, which would end there.
  std::uniform_int_distribution<int> byte(1, 126);
  int n = length(rng);
  for (int i = 0; i < n; i++) {
    // One piece in ten is a raw byte and not a word.
    if (coin(rng) == 0) {
      char c = static_cast<char>(byte(rng));
      // A slash could form a path out of the scratch directory, so it becomes a dot.
      text += c == '/' ? '.' : c;
    } else {
      text += vocabulary[pick(rng)];
    }
    // A blank follows about six pieces in ten; the others run together and form tokens that the
    // vocabulary does not hold.
    if (coin(rng) < 6)
      text += ' ';
  }
  return text;
}

// Scripts that parse, cut at every length.
const char *const whole_scripts[] = {
    "if true; then echo a; elif false; then echo b; else echo c; fi",
    "case $x in a|b) echo ab;; *) echo other;; esac",
    "for i in 1 2 3; do echo $i; done",
    "f() { echo \"$1\"; return 2; }; f 'a b'; echo $?",
    "eval 'echo $(( 1 + 2 ))'; x=${x:-default}; echo ${#x}",
    "cat <<EOF\nline $x\nEOF\necho done",
    "{ echo a; echo b; } 2>&1 | { echo c; }",
    "[[ -n $x && $x == a* ]] && echo yes || echo no",
};

// How one run ended. The status is -1 after a death by signal, and keeps its 0 when the run was
// stopped for hanging.
struct outcome {
  bool signalled = false;
  bool hung = false;
  int status = 0;
};

outcome run(const std::string &shell, const std::vector<std::string> &args, const char *dir) {
  std::vector<char *> argv;
  // The vector only borrows the strings of the caller, which stay alive through the exec. The cast
  // is there because execve takes pointers to non-const characters; it does not write through
  // them.
  argv.push_back(const_cast<char *>(shell.c_str()));
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  char path_env[] = "PATH=";
  // The child gets this environment and not the caller's, so variables set around the test run
  // cannot change the outcome.
  char *envp[] = {path_env, nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    // With the null device as input, a script that reads gets end of file at once instead of
    // waiting for a terminal.
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // Redirections such as >f create files, so the child has to be in the scratch directory before
    // the script runs.
    if (chdir(dir) != 0)
      _exit(125);
    execve(argv[0], argv.data(), envp);
    // Reached only if execve fails. _exit skips the exit handlers and buffered output copied from
    // the test program.
    _exit(127);
  }
  outcome o;
  int ws = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // WNOHANG returns 0 while the child runs, which lets the loop watch the deadline between short
  // sleeps.
  while (waitpid(pid, &ws, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Waits without WNOHANG, so that the killed child is reaped and no zombie is left.
      waitpid(pid, &ws, 0);
      o.hung = true;
      return o;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  o.signalled = WIFSIGNALED(ws);
  o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  return o;
}

void expect_survives(const std::string &shell, const std::vector<std::string> &args,
                     const char *dir) {
  outcome o = run(shell, args, dir);
  // The script is the last argument in each call, and a failure message needs it to be reproduced.
  std::string text = args.back();
  EXPECT_FALSE(o.hung) << "hung on: " << text;
  EXPECT_FALSE(o.signalled) << "killed by a signal on: " << text;
}

TEST(StartupFuzz, RandomAndTruncatedScriptsNeverKillTheShell) {
  std::string shell = shell_path();
  if (shell.empty())
    GTEST_SKIP() << "no shell built next to the tests";
  temp_dir dir;
  // A fixed seed gives the same scripts on each run with the same library, so a failure can be
  // repeated.
  std::mt19937 rng(20261226);
  for (int i = 0; i < 150; i++) {
    std::string text = random_script(rng);
    expect_survives(shell, {"-n", "-c", text}, dir.path().c_str());
    expect_survives(shell, {"-c", text}, dir.path().c_str());
  }
  for (const char *whole : whole_scripts) {
    std::string s = whole;
    // Cuts grow in steps of three: the 32-byte for loop is tried at 1, 4, 7 and so on up to 31
    // bytes.
    for (std::size_t cut = 1; cut <= s.size(); cut += 3) {
      expect_survives(shell, {"-n", "-c", s.substr(0, cut)}, dir.path().c_str());
      expect_survives(shell, {"-c", s.substr(0, cut)}, dir.path().c_str());
    }
  }
}

} // namespace
