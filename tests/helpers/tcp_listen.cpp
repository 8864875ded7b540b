// A one-connection TCP listener on 127.0.0.1 for the shell cases of network redirections.
//
//   tcp_listen FILE      listens on a free port, prints "port=N" and returns at once; in the
//                        background it accepts one connection, reads it to its end and leaves
//                        what it read in FILE (written whole, by rename, once the peer closed).
//   tcp_listen --show FILE
//                        waits (at most 10 s) for FILE and prints it.
//   tcp_listen --closed  prints "port=N" for a port on which nothing listens.
// The "port=N" line is an assignment a script can source.
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

int bound_socket(int *port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0)
    return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) < 0 ||
      getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) < 0) {
    close(s);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return s;
}

int usage() {
  std::fprintf(stderr, "usage: tcp_listen FILE | --show FILE | --closed\n");
  return 2;
}

int show(const std::string &file) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (access(file.c_str(), F_OK) != 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "tcp_listen: nothing received\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  FILE *f = std::fopen(file.c_str(), "r");
  if (!f)
    return 1;
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    std::fwrite(buf, 1, n, stdout);
  std::fclose(f);
  return 0;
}

// The background half: one connection, read to its end, kept in file.
void serve(int s, const std::string &file) {
  pollfd p{s, POLLIN, 0};
  if (poll(&p, 1, 10000) <= 0)
    _exit(1);
  int c = accept(s, nullptr, nullptr);
  if (c < 0)
    _exit(1);
  std::string data;
  char buf[512];
  for (;;) {
    pollfd q{c, POLLIN, 0};
    if (poll(&q, 1, 10000) <= 0)
      break;
    ssize_t n = read(c, buf, sizeof buf);
    if (n <= 0)
      break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  std::string tmp = file + ".part";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
    _exit(1);
  close(fd);
  rename(tmp.c_str(), file.c_str());
  _exit(0);
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "--show") == 0)
    return show(argv[2]);
  int port;
  if (argc == 2 && std::strcmp(argv[1], "--closed") == 0) {
    int s = bound_socket(&port);
    if (s < 0)
      return 1;
    close(s);
    std::printf("port=%d\n", port);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-')
    return usage();
  int s = bound_socket(&port);
  if (s < 0 || listen(s, 1) < 0) {
    std::perror("tcp_listen");
    return 1;
  }
  std::printf("port=%d\n", port);
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0)
    return 1;
  if (pid == 0) {
    // Nothing the caller waits on stays open here.
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
    serve(s, argv[1]);
  }
  return 0;
}
