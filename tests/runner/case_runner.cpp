// Runs the script cases of .test files against a shell and reports every difference.
// Each case runs in a fresh temporary directory with a clean environment and a time limit.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The text of one expected section, kept with a newline after each line. is_regex chooses between
// an exact comparison and a regular expression that must cover the whole stream.
struct expectation {
  std::string text;
  bool is_regex = false;
};

// One parsed case. An absent out or err means that stream is not checked, while a section with no
// lines under it demands empty output. Without directives a case must exit with status 0 within 10
// seconds.
struct test_case {
  std::string name;
  int line = 0;
  std::string script;
  std::optional<expectation> out;
  std::optional<expectation> err;
  int status = 0;
  int timeout = 10;
};

struct outcome {
  bool passed = false;
  std::string report;
};

// Exit status 2 keeps errors of the runner apart from the 1 that main returns when cases fail.
[[noreturn]] void die(const std::string &msg) {
  std::cerr << "case_runner: " << msg << "\n";
  std::exit(2);
}

// Searching backwards from position 0 can match at the very start alone, so the rest of the string
// is not scanned.
bool starts_with(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// A carriage return is dropped at the end of the string, so "## end\r" from a file with CRLF line
// ends still reads as "end".
std::string trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t");
  size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The whole string has to be a decimal number: "10s" stops the run because end is left at the "s".
// The check for an empty string is needed since strtol would leave end at the terminator there
// too. errno is cleared first because strtol sets it on overflow but does not reset it on success.
int parse_int(const std::string &s, const std::string &where) {
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || errno != 0)
    die(where + ": not a number: '" + s + "'");
  return static_cast<int>(v);
}

// Reads the cases of one file. A case starts at "#### name"; its script runs until the first
// "## " directive; "## end" closes it.
std::vector<test_case> read_cases(const std::string &path) {
  std::ifstream in(path);
  if (!in)
    die("cannot open " + path);
  std::vector<test_case> cases;
  std::string line;
  int lineno = 0;
  // cur and body point into the vector, which may move its elements when it grows. Both are set
  // again right after each push_back, and nothing is added while a case is open, so they stay
  // valid.
  test_case *cur = nullptr;
  std::string *body = nullptr; // where plain lines go
  // Starting as closed makes the lines before the first case follow the same rule as those between
  // cases: blank or beginning with "#".
  bool closed = true;
  while (std::getline(in, line)) {
    ++lineno;
    std::string where = path + ":" + std::to_string(lineno);
    if (starts_with(line, "#### ")) {
      if (!closed)
        die(where + ": case '" + cur->name + "' has no '## end'");
      cases.push_back(test_case{});
      cur = &cases.back();
      cur->name = trim(line.substr(5));
      cur->line = lineno;
      body = &cur->script;
      closed = false;
      continue;
    }
    if (closed) {
      if (!trim(line).empty() && !starts_with(line, "#"))
        die(where + ": text outside a case");
      continue;
    }
    // Inside a case "## " marks a directive, so a script or an expected section cannot contain a
    // line that starts with it. Lines such as "# note" or "#!" are ordinary text and go to the
    // current body.
    if (starts_with(line, "## ")) {
      std::string d = trim(line.substr(3));
      // Opens an expected section and sends the following lines to it. A repeated directive for
      // the same stream replaces the earlier section, even when one is a pattern and the other
      // plain text.
      auto section = [&](std::optional<expectation> &slot, bool re) {
        slot = expectation{std::string(), re};
        body = &slot->text;
      };
      if (d == "stdout:")
        section(cur->out, false);
      else if (d == "stdout-re:")
        section(cur->out, true);
      else if (d == "stderr:")
        section(cur->err, false);
      else if (d == "stderr-re:")
        section(cur->err, true);
      else if (starts_with(d, "status:")) {
        cur->status = parse_int(trim(d.substr(7)), where);
        // With no body set, the next line must be another directive; even a blank line is rejected
        // below.
        body = nullptr;
      } else if (starts_with(d, "timeout:")) {
        cur->timeout = parse_int(trim(d.substr(8)), where);
        body = nullptr;
      } else if (d == "end") {
        closed = true;
        body = nullptr;
      } else
        die(where + ": unknown directive '" + d + "'");
      continue;
    }
    if (!body)
      die(where + ": text after a directive that takes none");
    *body += line;
    *body += '\n';
  }
  if (!closed)
    die(path + ": case '" + cur->name + "' has no '## end'");
  return cases;
}

// A file that cannot be opened reads as an empty string. That covers a child that failed before it
// created its output files.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> split_lines(const std::string &s) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t nl = s.find('\n', pos);
    if (nl == std::string::npos) {
      lines.push_back(s.substr(pos) + "\\ (no newline at end)");
      break;
    }
    lines.push_back(s.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return lines;
}

// A line diff by longest common subsequence; outputs of cases are small.
std::string diff_text(const std::string &want, const std::string &got) {
  auto a = split_lines(want), b = split_lines(got);
  size_t n = a.size(), m = b.size();
  // lcs[i][j] is the length of the longest common subsequence of the lines from a[i] and from b[j]
  // to the end. The extra row and column stay 0 for the empty tails. Filling from the end lets the
  // loop below walk forward and print the lines in order.
  std::vector<std::vector<int>> lcs(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  std::string out;
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    // For a wanted "a b c" and an actual "a c", one word per line, "a" is common. At "b" against
    // "c", dropping "b" keeps a common length of 1 and dropping "c" keeps 0, so "-b" is printed,
    // then the common "c". On a tie the expected line comes first.
    if (i < n && j < m && a[i] == b[j]) {
      out += "   " + a[i++] + "\n";
      ++j;
    } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
      out += "  -" + a[i++] + "\n";
    } else {
      out += "  +" + b[j++] + "\n";
    }
  }
  return out;
}

bool regex_whole_match(const std::string &re, const std::string &text, std::string &error) {
  // The parentheses keep alternation inside the anchors: without them "a|b" would become "^a|b$"
  // and accept any text starting with "a". REG_NEWLINE is not set, so the anchors mean the ends of
  // the whole text and "." also matches a newline. A pattern from a case file ends in a newline,
  // which the output must have as well.
  std::string pattern = "^(" + re + ")$";
  regex_t rx;
  int rc = regcomp(&rx, pattern.c_str(), REG_EXTENDED | REG_NOSUB);
  // A pattern that does not compile fills error, which is how check_stream tells it from a plain
  // mismatch. regfree is due only after a successful regcomp.
  if (rc != 0) {
    char buf[256];
    regerror(rc, &rx, buf, sizeof buf);
    error = buf;
    return false;
  }
  bool ok = regexec(&rx, text.c_str(), 0, nullptr, 0) == 0;
  regfree(&rx);
  return ok;
}

// Compares one stream; appends to the report and returns false on a difference.
bool check_stream(const char *what, const std::optional<expectation> &want, const std::string &got,
                  std::string &report) {
  if (!want)
    return true;
  if (want->is_regex) {
    std::string error;
    if (regex_whole_match(want->text, got, error))
      return true;
    report += std::string(" ") + what + " does not match";
    report += error.empty() ? "\n" : " (bad pattern: " + error + ")\n";
    report += "  pattern:\n";
    for (auto &l : split_lines(want->text))
      report += "   " + l + "\n";
    report += "  actual:\n";
    for (auto &l : split_lines(got))
      report += "   " + l + "\n";
    return false;
  }
  if (want->text == got)
    return true;
  report +=
      std::string(" ") + what + " differs (-expected +actual):\n" + diff_text(want->text, got);
  return false;
}

struct runner_config {
  std::string shell;
  std::string path_value = "/usr/local/bin:/usr/bin:/bin";
};

// Takes the raw status from waitpid, not an exit code.
std::string describe_status(int ws) {
  if (WIFEXITED(ws))
    return std::to_string(WEXITSTATUS(ws));
  if (WIFSIGNALED(ws))
    return std::string("killed by signal ") + strsignal(WTERMSIG(ws));
  return "unknown";
}

// Runs one case from start to finish and is called from several threads at once. What it changes
// is local or lies in its own temporary directory; cfg and tc are only read.
outcome run_case(const runner_config &cfg, const std::string &file, const test_case &tc) {
  outcome res;
  std::string tmpl = (std::filesystem::temp_directory_path() / "yosk-case-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated buffer.
  std::vector<char> dirbuf(tmpl.begin(), tmpl.end());
  dirbuf.push_back('\0');
  if (!mkdtemp(dirbuf.data()))
    die("mkdtemp: " + std::string(std::strerror(errno)));
  std::string dir = dirbuf.data();
  std::string script = dir + "/case.sh";
  {
    // The inner block closes the stream, which writes the script to disk before the child opens
    // it.
    std::ofstream s(script, std::ios::binary);
    s << tc.script;
  }
  std::string out_path = dir + "/.stdout", err_path = dir + "/.stderr";

  // Everything the child needs is prepared before the fork.
  std::vector<std::string> env_strings = {"HOME=" + dir, "PATH=" + cfg.path_value, "LC_ALL=C.UTF-8",
                                          "TMPDIR=" + dir, "TERM=dumb"};
  // These pointers lead into env_strings, so that vector must not change or go away before execve.
  // The list replaces the runner's own environment entirely, and the null pointer marks its end.
  std::vector<char *> envp;
  for (auto &e : env_strings)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string shell = cfg.shell;
  std::vector<char *> argv = {shell.data(), script.data(), nullptr};

  // Other worker threads may hold locks, such as the allocator's, at the moment of the fork, and
  // in the child nobody would release them. The child branch must therefore keep to plain system
  // calls and not allocate.
  pid_t pid = fork();
  if (pid < 0)
    die("fork: " + std::string(std::strerror(errno)));
  if (pid == 0) {
    // A session of its own: no controlling terminal, so a case that starts an interactive
    // shell never takes over the terminal the tests were started from.
    setsid();
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The output paths are absolute, so the later chdir does not affect them. A failed setup ends
    // with status 125, which the parent compares like any other exit status.
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0)
      _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Closes the descriptors left over from the dup2 calls and those inherited from the runner,
    // such as files another thread had open at the fork.
    for (int fd = 3; fd < 1024; ++fd)
      close(fd);
    // execve returns only on failure. _exit then leaves without flushing stdio buffers or running
    // exit handlers copied from the parent.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }

  int ws = 0;
  bool timed_out = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(tc.timeout);
  // The wait between polls doubles from 200 microseconds: 400, 800 and so on to 12800, then stays
  // at 20000. Short cases are noticed quickly and long ones cost little processor time.
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    // With WNOHANG a result of 0 means the child is still running, so the loop goes on to the
    // deadline check.
    pid_t r = waitpid(pid, &ws, WNOHANG);
    if (r == pid)
      break;
    if (r < 0 && errno != EINTR)
      die("waitpid: " + std::string(std::strerror(errno)));
    if (std::chrono::steady_clock::now() >= deadline) {
      timed_out = true;
      // setsid made the child the leader of its own process group, so its pid also names the group
      // and the signal reaches its background processes too. The blocking waitpid then reaps the
      // child.
      killpg(pid, SIGKILL);
      waitpid(pid, &ws, 0);
      break;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
  // Whatever the case left running in its process group goes too.
  killpg(pid, SIGKILL);

  std::string got_out = read_file(out_path), got_err = read_file(err_path);
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing, so leftover files do not affect
  // the result.
  std::filesystem::remove_all(dir, ec);

  std::string report;
  bool ok = true;
  // After a timeout neither the streams nor the status are compared, since the case was cut short.
  if (timed_out) {
    report += " timed out after " + std::to_string(tc.timeout) + " s\n";
    ok = false;
  } else {
    // check_stream stands left of ok and is called in both lines, so one report can show
    // differences in stdout and stderr together.
    ok = check_stream("stdout", tc.out, got_out, report) & ok;
    ok = check_stream("stderr", tc.err, got_err, report) & ok;
    // Death by a signal fails the case whatever status it expects.
    if (!WIFEXITED(ws) || WEXITSTATUS(ws) != tc.status) {
      report +=
          " status: expected " + std::to_string(tc.status) + ", got " + describe_status(ws) + "\n";
      ok = false;
    }
    // Stderr the case did not ask to check is added to a failure, as it often tells the cause.
    // Comparing against an empty text prints each of its lines with "+".
    if (!ok && !tc.err && !got_err.empty())
      report += " stderr was:\n" + diff_text("", got_err);
  }
  res.passed = ok;
  if (!ok)
    res.report = "FAIL " + file + ":" + std::to_string(tc.line) + ": " + tc.name + "\n" + report;
  return res;
}

void usage() {
  die("usage: case_runner --shell PATH [--jobs N] [--expect-file FILE] [--helpers DIR] "
      "CASEFILE...");
}

} // namespace

int main(int argc, char **argv) {
  runner_config cfg;
  std::vector<std::string> files;
  std::optional<std::string> expect_file;
  // hardware_concurrency may return 0 when the count is unknown.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option given last without its value fails the i + 1 test in its own branch and ends up in
    // the one that prints the usage.
    if (a == "--shell" && i + 1 < argc)
      cfg.shell = argv[++i];
    else if (a == "--jobs" && i + 1 < argc)
      jobs = static_cast<unsigned>(std::max(1, parse_int(argv[++i], "--jobs")));
    else if (a == "--expect-file" && i + 1 < argc)
      expect_file = argv[++i];
    else if (a == "--helpers" && i + 1 < argc)
      cfg.path_value = std::filesystem::absolute(argv[++i]).string() + ":" + cfg.path_value;
    else if (starts_with(a, "-"))
      usage();
    else
      files.push_back(a);
  }
  if (cfg.shell.empty() || files.empty())
    usage();
  // The child changes directory before execve, so a relative path would be looked up in the
  // temporary directory. The name is not searched for in PATH.
  cfg.shell = std::filesystem::absolute(cfg.shell).string();

  struct job {
    std::string file;
    test_case tc;
  };
  // All files are parsed before the first case starts, so a malformed file stops the run early.
  std::vector<job> all;
  for (auto &f : files)
    for (auto &tc : read_cases(f))
      all.push_back(job{std::filesystem::path(f).filename().string(), std::move(tc)});

  // The vector has its final size before the threads start, and next++ hands each index to one
  // thread. Each slot thus has a single writer, and no lock is needed.
  std::vector<outcome> results(all.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < std::min<size_t>(jobs, all.size()); ++t)
    pool.emplace_back([&] {
      for (size_t k; (k = next++) < all.size();)
        results[k] = run_case(cfg, all[k].file, all[k].tc);
    });
  for (auto &th : pool)
    th.join();

  // Reports come out in file order, whatever order the cases finished in.
  std::string output;
  size_t passed = 0, failed = 0;
  for (auto &r : results) {
    if (r.passed)
      ++passed;
    else {
      ++failed;
      output += r.report;
    }
  }
  output += std::to_string(passed) + " passed, " + std::to_string(failed) + " failed\n";

  // In this mode the exit status tells whether the report matched. Failing cases are fine when the
  // expected file lists them.
  if (expect_file) {
    // Checking the runner itself: its whole report must be the expected one.
    std::string want = read_file(*expect_file);
    if (want == output) {
      std::cout << "runner report as expected\n1 passed, 0 failed\n";
      return 0;
    }
    std::cout << "runner report differs (-expected +actual):\n" << diff_text(want, output);
    std::cout << "0 passed, 1 failed\n";
    return 1;
  }
  std::cout << output;
  return failed == 0 ? 0 : 1;
}
