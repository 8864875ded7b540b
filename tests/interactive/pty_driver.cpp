// Runs a program on a pseudo-terminal and follows a script of steps against it, with a time
// limit on every wait. Usage: pty_driver [--var name=value]... script
//
// Script lines (blank lines and lines starting with # are skipped):
//   run WORD...        start the program; {name} in a word is replaced by a --var value, {tmp}
//                      by a fresh temporary directory
//   size ROWS COLS     the terminal's size (before run, or a change that sends SIGWINCH)
//   env NAME=VALUE     an environment variable for the program
//   send TEXT          type text; escapes \r \n \t \e \\ \xHH and \C-x
//   expect TEXT        wait until the output after the last match contains text
//   reject TEXT        fail if the output after the last match contains text
//   timeout SECONDS    the time limit of later waits (default 5)
//   signal NAME        send INT, TERM, HUP, QUIT or WINCH to the program
//   exit STATUS        wait for the program to end with this status (or signal NAME)
//   modes-restored     the terminal's modes are those it had before the program ran
//   file PATH TEXT     the file (with {tmp} replaced) holds exactly text (escapes as for send)
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

std::map<std::string, std::string> vars;
std::string tmpdir;
std::string script_name;
int line_no = 0;

std::string output;          // everything the program wrote
std::size_t match_from = 0;  // where the next expect starts looking
int master = -1;
int held_slave = -1;
pid_t child = -1;
int child_status = 0;
bool child_done = false;
struct termios initial_modes;
struct winsize window = {24, 80, 0, 0};
double time_limit = 5.0;
std::vector<std::string> extra_env;

std::string visible(std::string_view s) {
  std::string r;
  for (unsigned char c : s) {
    if (c == '\n')
      r += "\\n\n";
    else if (c == '\r')
      r += "\\r";
    else if (c == 0x1b)
      r += "\\e";
    else if (c < 0x20 || c == 0x7f) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      r += b;
    } else
      r += static_cast<char>(c);
  }
  return r;
}

[[noreturn]] void fail(const std::string &why) {
  std::fprintf(stderr, "%s:%d: %s\n--- output so far ---\n%s\n--- end ---\n", script_name.c_str(),
               line_no, why.c_str(), visible(output).c_str());
  if (child > 0 && !child_done)
    kill(child, SIGKILL);
  std::exit(1);
}

std::string substitute(const std::string &word) {
  std::string r;
  for (std::size_t i = 0; i < word.size(); i++) {
    if (word[i] == '{') {
      std::size_t e = word.find('}', i);
      if (e != std::string::npos) {
        std::string name = word.substr(i + 1, e - i - 1);
        if (name == "tmp") {
          r += tmpdir;
          i = e;
          continue;
        }
        auto it = vars.find(name);
        if (it == vars.end())
          fail("unknown variable {" + name + "}");
        r += it->second;
        i = e;
        continue;
      }
    }
    r += word[i];
  }
  return r;
}

std::string unescape(const std::string &s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); i++) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      r += s[i];
      continue;
    }
    char c = s[++i];
    switch (c) {
    case 'r':
      r += '\r';
      break;
    case 'n':
      r += '\n';
      break;
    case 't':
      r += '\t';
      break;
    case 'e':
      r += '\x1b';
      break;
    case 's':
      r += ' ';
      break;
    case 'x':
      if (i + 2 < s.size() + 1) {
        r += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
      }
      break;
    case 'C':
      if (i + 2 < s.size() && s[i + 1] == '-') {
        char k = s[i + 2];
        r += static_cast<char>(k == '?' ? 0x7f : (k & 0x1f));
        i += 2;
      }
      break;
    default:
      r += c;
    }
  }
  return substitute(r);
}

void reap(bool block) {
  if (child <= 0 || child_done)
    return;
  int st;
  pid_t r = waitpid(child, &st, block ? 0 : WNOHANG);
  if (r == child) {
    child_status = st;
    child_done = true;
  }
}

// Reads what the program wrote, waiting at most until the deadline; false at the deadline.
bool read_some(std::chrono::steady_clock::time_point deadline) {
  auto now = std::chrono::steady_clock::now();
  if (now >= deadline)
    return false;
  int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
  struct pollfd p = {master, POLLIN, 0};
  int n = poll(&p, 1, std::min(ms, 50));
  if (n > 0 && (p.revents & POLLIN)) {
    char buf[4096];
    ssize_t got = read(master, buf, sizeof buf);
    if (got > 0)
      output.append(buf, static_cast<std::size_t>(got));
  }
  reap(false);
  return true;
}

void start(const std::vector<std::string> &argv) {
  int m, s;
  struct termios defaults;
  if (openpty(&m, &s, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(s, &defaults);
    close(m);
    close(s);
  }
  initial_modes = defaults;
  pid_t pid = forkpty(&master, nullptr, &initial_modes, &window);
  if (pid < 0)
    fail(std::string("forkpty: ") + std::strerror(errno));
  if (pid == 0) {
    for (const std::string &e : extra_env)
      putenv(const_cast<char *>(e.c_str()));
    std::vector<char *> args;
    for (const std::string &a : argv)
      args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    std::perror(args[0]);
    _exit(127);
  }
  child = pid;
  // A slave descriptor of our own, to read the terminal's modes after the program ended.
  held_slave = open(ptsname(master), O_RDWR | O_NOCTTY);
}

int signal_number(const std::string &name) {
  const std::pair<const char *, int> names[] = {{"INT", SIGINT},   {"TERM", SIGTERM},
                                                {"HUP", SIGHUP},   {"QUIT", SIGQUIT},
                                                {"WINCH", SIGWINCH}, {"KILL", SIGKILL}};
  for (const auto &n : names)
    if (name == n.first)
      return n.second;
  fail("unknown signal " + name);
}

void step(const std::string &cmd, const std::string &arg) {
  using clock = std::chrono::steady_clock;
  auto deadline = clock::now() + std::chrono::milliseconds(static_cast<long>(time_limit * 1000));
  if (cmd == "run") {
    std::istringstream in(arg);
    std::vector<std::string> argv;
    for (std::string w; in >> w;)
      argv.push_back(substitute(w));
    start(argv);
  } else if (cmd == "size") {
    std::istringstream in(arg);
    int r, c;
    in >> r >> c;
    window.ws_row = static_cast<unsigned short>(r);
    window.ws_col = static_cast<unsigned short>(c);
    if (master >= 0)
      ioctl(master, TIOCSWINSZ, &window);
  } else if (cmd == "env") {
    extra_env.push_back(substitute(arg));
  } else if (cmd == "send") {
    std::string text = unescape(arg);
    if (write(master, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      fail("write to the terminal failed");
  } else if (cmd == "expect") {
    std::string text = unescape(arg);
    for (;;) {
      std::size_t at = output.find(text, match_from);
      if (at != std::string::npos) {
        match_from = at + text.size();
        return;
      }
      if (!read_some(deadline))
        fail("timed out waiting for: " + visible(text));
    }
  } else if (cmd == "reject") {
    auto until = clock::now() + std::chrono::milliseconds(100);
    while (read_some(until)) {
    }
    std::string text = unescape(arg);
    if (output.find(text, match_from) != std::string::npos)
      fail("unexpected output: " + visible(text));
  } else if (cmd == "timeout") {
    time_limit = std::atof(arg.c_str());
  } else if (cmd == "signal") {
    kill(child, signal_number(arg));
  } else if (cmd == "exit") {
    while (!child_done) {
      if (!read_some(deadline))
        fail("timed out waiting for the program to end");
    }
    while (read_some(clock::now() + std::chrono::milliseconds(20)) && output.size() > 0) {
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0)
        break;
    }
    if (arg.compare(0, 7, "signal ") == 0) {
      int sig = signal_number(arg.substr(7));
      if (!WIFSIGNALED(child_status) || WTERMSIG(child_status) != sig)
        fail("the program did not end by signal " + arg.substr(7));
    } else {
      int want = std::atoi(arg.c_str());
      if (!WIFEXITED(child_status) || WEXITSTATUS(child_status) != want)
        fail("the program's status was not " + arg);
    }
  } else if (cmd == "modes-restored") {
    struct termios now;
    if (held_slave < 0 || tcgetattr(held_slave, &now) != 0)
      fail("cannot read the terminal's modes");
    if (now.c_lflag != initial_modes.c_lflag || now.c_iflag != initial_modes.c_iflag ||
        now.c_oflag != initial_modes.c_oflag || now.c_cc[VMIN] != initial_modes.c_cc[VMIN])
      fail("the terminal's modes were not restored");
  } else if (cmd == "file") {
    std::size_t sp = arg.find(' ');
    std::string path = substitute(arg.substr(0, sp));
    std::string want = sp == std::string::npos ? "" : unescape(arg.substr(sp + 1));
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    if (ss.str() != want)
      fail("file " + path + " holds " + visible(ss.str()) + ", not " + visible(want));
  } else {
    fail("unknown step " + cmd);
  }
}

} // namespace

int main(int argc, char **argv) {
  int i = 1;
  for (; i < argc; i++) {
    if (std::strcmp(argv[i], "--var") == 0 && i + 1 < argc) {
      std::string v = argv[++i];
      std::size_t eq = v.find('=');
      if (eq != std::string::npos)
        vars[v.substr(0, eq)] = v.substr(eq + 1);
    } else
      break;
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: pty_driver [--var name=value]... script\n");
    return 2;
  }
  script_name = argv[i];
  std::ifstream script(script_name);
  if (!script) {
    std::fprintf(stderr, "%s: cannot open\n", script_name.c_str());
    return 2;
  }
  const char *base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/yosk-pty-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  tmpdir = tmpl;
  std::signal(SIGPIPE, SIG_IGN);
  for (std::string line; std::getline(script, line);) {
    line_no++;
    if (line.empty() || line[0] == '#')
      continue;
    std::size_t sp = line.find(' ');
    step(line.substr(0, sp), sp == std::string::npos ? "" : line.substr(sp + 1));
  }
  if (child > 0 && !child_done) {
    kill(child, SIGKILL);
    reap(true);
  }
  std::error_code ec;
  std::filesystem::remove_all(tmpdir, ec);
  return 0;
}
