// Runs a command and prints the most resident memory it used, in KiB, as the system counted
// it for the child; the command's own output goes where the caller sends it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: maxrss command [argument...]\n");
    return 2;
  }
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("maxrss: fork");
    return 2;
  }
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "maxrss: %s: %s\n", argv[1], std::strerror(errno));
    _exit(127);
  }
  int status;
  rusage ru{};
  while (wait4(pid, &status, 0, &ru) < 0)
    if (errno != EINTR) {
      std::perror("maxrss: wait4");
      return 2;
    }
  std::printf("%ld\n", ru.ru_maxrss);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
