// A tiny stand-in interpreter that the case runner's own tests run instead of a shell.
// Each script line is one instruction: out, err, printn, env, pwd, stdin, sleep, orphan, exit.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

// Runs the script line by line until an exit instruction, an error or the end of the file, which
// gives status 0. A missing script or an unknown instruction gives 2.
int main(int argc, char **argv) {
  if (argc < 2) {
    std::cerr << "fake_shell: no script\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "fake_shell: cannot open " << argv[1] << "\n";
    return 127;
  }
  std::string line;
  while (std::getline(in, line)) {
    // The instruction ends at the first space, and the rest is kept as it is, further spaces
    // included. Without a space, find returns npos and the whole line is the instruction.
    std::string op = line.substr(0, line.find(' '));
    std::string arg = line.size() > op.size() ? line.substr(op.size() + 1) : "";
    if (op == "out")
      std::cout << arg << "\n";
    else if (op == "printn")
      std::cout << arg;
    else if (op == "err")
      std::cerr << arg << "\n";
    else if (op == "env") {
      const char *v = std::getenv(arg.c_str());
      std::cout << arg << "=" << (v ? v : "(unset)") << "\n";
    } else if (op == "pwd") {
      char buf[4096];
      const char *home = std::getenv("HOME");
      std::cout << (getcwd(buf, sizeof buf) && home && std::string(buf) == home
                        ? "cwd is HOME"
                        : "cwd is elsewhere")
                << "\n";
    } else if (op == "stdin") {
      std::cout << "stdin bytes: " << std::cin.rdbuf()->in_avail() << "\n";
    } else if (op == "sleep")
      sleep(static_cast<unsigned>(std::atoi(arg.c_str())));
    else if (op == "orphan") {
      // The child stays in the process group and outlives the script, while the parent goes on to
      // the next line. _exit keeps the child from writing out its copy of output still buffered at
      // the fork.
      if (fork() == 0) {
        sleep(1000);
        _exit(0);
      }
    } else if (op == "exit") {
      std::cout.flush();
      return std::atoi(arg.c_str());
    } else if (!op.empty()) {
      std::cerr << "fake_shell: unknown instruction " << op << "\n";
      return 2;
    }
  }
  return 0;
}
