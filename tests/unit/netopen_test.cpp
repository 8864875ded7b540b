// Network connections: paths naming a host and a port, connections to a listener the test
// starts, refused connections, datagram sockets, and the connected-socket test.
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "command.h"
#include "lib/sh/netopen.h"
#include "shell.h"

namespace {

// A socket bound to an ephemeral port of 127.0.0.1, listening when asked to.
class local_socket {
public:
  // Port 0 in the zeroed address lets the kernel choose a free port, and getsockname reads the
  // choice back into sin. A failure is recorded without ending the test, since a constructor
  // cannot use the fatal assertions.
  explicit local_socket(int type, bool listening) {
    fd_ = socket(AF_INET, type, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sin;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&sin), sizeof sin) < 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr *>(&sin), &len) < 0 ||
        (listening && listen(fd_, 4) < 0))
      ADD_FAILURE() << "cannot set up a local socket: " << std::strerror(errno);
    port_ = ntohs(sin.sin_port);
  }
  ~local_socket() { close_it(); }
  local_socket(const local_socket &) = delete;
  local_socket &operator=(const local_socket &) = delete;
  int fd() const { return fd_; }
  std::string port() const { return std::to_string(port_); }
  // Resetting fd_ makes a second call do nothing. The destructor calls this again after a test has
  // closed the socket early, and by then the same number may belong to another descriptor.
  void close_it() {
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
  }

private:
  int fd_ = -1;
  int port_ = 0;
};

// Messages carry the shell's name alone in front: no script name, no line number. The shared
// reset puts both back.
class NetOpen : public testing::Test {
protected:
  void SetUp() override {
    shell_name = "yosk";
    interactive_shell = 1;
  }

  // The descriptor netopen gives for path, with what it printed on standard error.
  static int open_capturing(const std::string &path, std::string *err) {
    // The capture surrounds just the one call, so err holds exactly what netopen printed. A
    // descriptor of 0 or more belongs to the caller, who must close it.
    testing::internal::CaptureStderr();
    int fd = netopen(path.c_str());
    *err = testing::internal::GetCapturedStderr();
    return fd;
  }
};

TEST_F(NetOpen, StreamConnectionReachesTheListener) {
  for (const char *host : {"127.0.0.1", "localhost"}) {
    local_socket listener(SOCK_STREAM, true);
    std::string err;
    int fd = open_capturing("/dev/tcp/" + std::string(host) + "/" + listener.port(), &err);
    ASSERT_GE(fd, 0) << host << ": " << err;
    EXPECT_EQ(err, "");
    // The kernel completes the connection from the listen queue, so one thread can connect first
    // and accept afterwards without blocking.
    int peer = accept(listener.fd(), nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(write(fd, "hi\n", 3), 3);
    // The zeroed buffer supplies the terminator that the string comparison needs after the three
    // bytes read.
    char buf[8] = {};
    EXPECT_EQ(read(peer, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "hi\n");
    EXPECT_EQ(isnetconn(fd), 1);
    int type = 0;
    socklen_t len = sizeof type;
    getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len);
    EXPECT_EQ(type, SOCK_STREAM);
    close(peer);
    close(fd);
  }
}

TEST_F(NetOpen, DatagramSocketConnectsWithoutAListener) {
  local_socket receiver(SOCK_DGRAM, false);
  std::string err;
  int fd = open_capturing("/dev/udp/127.0.0.1/" + receiver.port(), &err);
  ASSERT_GE(fd, 0) << err;
  // The datagram waits in the receiver's queue, so the read below finds it without a second
  // thread.
  ASSERT_EQ(write(fd, "x", 1), 1);
  char c = 0;
  EXPECT_EQ(read(receiver.fd(), &c, 1), 1);
  EXPECT_EQ(c, 'x');
  int type = 0;
  socklen_t len = sizeof type;
  getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len);
  EXPECT_EQ(type, SOCK_DGRAM);
  close(fd);

  // Binding and closing yields a port number with no receiver behind it. Connecting a datagram
  // socket only records the peer's address, so netopen still succeeds.
  local_socket gone(SOCK_DGRAM, false);
  std::string port = gone.port();
  gone.close_it();
  fd = open_capturing("/dev/udp/127.0.0.1/" + port, &err);
  EXPECT_GE(fd, 0) << err;
  if (fd >= 0)
    close(fd);
}

TEST_F(NetOpen, RefusedConnectionIsReportedOnce) {
  // The socket is bound to obtain a port but never listens, and it is closed before the attempt,
  // so the kernel refuses the connection.
  local_socket unused(SOCK_STREAM, false);
  std::string port = unused.port();
  unused.close_it();
  std::string err;
  errno = 0;
  EXPECT_EQ(open_capturing("/dev/tcp/127.0.0.1/" + port, &err), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_EQ(err, "yosk: connect: Connection refused\n");
}

TEST_F(NetOpen, BadPathsPortsAndHosts) {
  struct row {
    const char *path;
    const char *message;
  };
  const row rows[] = {
      {"/dev/tcp/127.0.0.1", "yosk: /dev/tcp/127.0.0.1: bad network path specification\n"},
      {"/dev/tcp/", "yosk: /dev/tcp/: bad network path specification\n"},
      {"/dev/udp", "yosk: /dev/udp: bad network path specification\n"},
      {"/dev/tcp/127.0.0.1/domain", "yosk: domain: invalid service\n"},
      {"/dev/tcp/127.0.0.1/65536", "yosk: 65536: invalid service\n"},
      {"/dev/tcp/127.0.0.1/-1", "yosk: -1: invalid service\n"},
      {"/dev/tcp/127.0.0.1/", "yosk: : invalid service\n"},
      {"/dev/tcp/127.0.0.1/80/x", "yosk: 80/x: invalid service\n"},
      {"/dev/tcp/no-such-host.invalid/80", "yosk: no-such-host.invalid: host unknown\n"},
      {"/dev/tcp//80", "yosk: : host unknown\n"},
  };
  for (const row &r : rows) {
    std::string err;
    EXPECT_EQ(open_capturing(r.path, &err), -1) << r.path;
    // Comparing the whole text also shows that each failure prints one message and no more.
    EXPECT_EQ(err, r.message) << r.path;
  }
}

// _getserv returns 1 for a valid port and 0 otherwise, and stores the port in network byte order.
// Blanks around the digits are accepted; service names and hexadecimal are not.
TEST_F(NetOpen, ServicesAreDecimalNumbers) {
  unsigned short port = 0;
  EXPECT_EQ(_getserv("0", 't', &port), 1);
  EXPECT_EQ(port, 0);
  EXPECT_EQ(_getserv(" 8080 ", 't', &port), 1);
  EXPECT_EQ(port, htons(8080));
  // A null result pointer is allowed when only the validity matters.
  EXPECT_EQ(_getserv("65535", 'u', nullptr), 1);
  EXPECT_EQ(_getserv("http", 't', &port), 0);
  EXPECT_EQ(_getserv("0x50", 't', &port), 0);
}

TEST_F(NetOpen, DottedAddressesAndNames) {
  in_addr a{};
  EXPECT_EQ(_getaddr("127.0.0.1", &a), 1);
  EXPECT_EQ(a.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(_getaddr("localhost", &a), 1);
  // Five parts do not form a dotted address, and names under .invalid are reserved never to
  // resolve.
  EXPECT_EQ(_getaddr("1.2.3.4.5.invalid", &a), 0);
}

TEST_F(NetOpen, OnlyConnectedSocketsAreConnections) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_EQ(isnetconn(p[0]), 0);
  close(p[0]);
  close(p[1]);
  local_socket listener(SOCK_STREAM, true);
  // A listening socket is a socket but has no peer, so it does not count as a connection.
  EXPECT_EQ(isnetconn(listener.fd()), 0);
}

} // namespace
