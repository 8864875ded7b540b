// Connections opened for the redirection targets /dev/tcp/HOST/PORT and /dev/udp/HOST/PORT,
// and the test of whether a descriptor is a connected socket.
#include "lib/sh/netopen.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <libintl.h>
#include <netdb.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "error.h"
#include "general.h"
#include "quit.h"

#define _(s) gettext(s)

namespace {

// Length of "/dev/tcp/" and "/dev/udp/", where the host begins.
constexpr std::size_t host_offset = 9;

// Closes a socket on every way out unless it is handed over.
class socket_guard {
public:
  explicit socket_guard(int fd) noexcept : fd_(fd) {}
  ~socket_guard() {
    if (fd_ >= 0) {
      // The destructor also runs on the failure returns, so errno is kept across close and the
      // caller still sees the value set before it.
      int e = errno;
      close(fd_);
      errno = e;
    }
  }
  socket_guard(const socket_guard &) = delete;
  socket_guard &operator=(const socket_guard &) = delete;
  // Leaves -1 behind, which makes the destructor skip the close: from here on the descriptor
  // belongs to the caller.
  int release() noexcept { return std::exchange(fd_, -1); }

private:
  int fd_;
};

// connect, finishing a connection that a signal interrupted once the quit check lets the
// shell go on (the system completes it in the background).
int connect_checked(int s, const sockaddr_in &sin) {
  if (connect(s, reinterpret_cast<const sockaddr *>(&sin), sizeof sin) == 0)
    return 0;
  if (errno != EINTR)
    return -1;
  for (;;) {
    quit_check();
    // A second connect would fail with EALREADY while the first is in progress, so this waits
    // without a time limit for the socket to become writable, which happens on success and on
    // failure alike.
    pollfd pfd{s, POLLOUT, 0};
    int n = poll(&pfd, 1, -1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return -1;
    int err = 0;
    socklen_t len = sizeof err;
    // SO_ERROR tells the two outcomes apart: 0 means connected, otherwise it is the errno that
    // connect would have given.
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
      return -1;
    if (err == 0)
      return 0;
    errno = err;
    return -1;
  }
}

} // namespace

int _getaddr(const char *host, struct in_addr *ap) {
  if (host[0] >= '0' && host[0] <= '9' && inet_aton(host, ap))
    return 1;
  hostent *h = gethostbyname(host);
  if (h == nullptr || h->h_addrtype != AF_INET || h->h_addr_list == nullptr ||
      h->h_addr_list[0] == nullptr)
    return 0;
  // Only the first address of the host is used; later ones are not tried if connecting fails.
  std::memcpy(ap, h->h_addr_list[0], sizeof *ap);
  return 1;
}

int _getserv(const char *serv, int, unsigned short *pp) {
  std::intmax_t l;
  if (!legal_number(serv, &l) || l < 0 || l > 0xffff)
    return 0;
  if (pp)
    *pp = htons(static_cast<std::uint16_t>(l));
  return 1;
}

int _netopen4(const char *host, const char *serv, int typ) {
  in_addr ina{};
  if (_getaddr(host, &ina) == 0) {
    internal_error(_("%s: host unknown"), host);
    errno = EINVAL;
    return -1;
  }
  unsigned short p;
  if (_getserv(serv, typ, &p) == 0) {
    internal_error(_("%s: invalid service"), serv);
    errno = EINVAL;
    return -1;
  }
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  // Already in network byte order from _getserv, so it must not be swapped again.
  sin.sin_port = p;
  sin.sin_addr = ina;

  int fd = socket(AF_INET, typ == 't' ? SOCK_STREAM : SOCK_DGRAM, 0);
  if (fd < 0) {
    sys_error("socket");
    return -1;
  }
  socket_guard owner(fd);
  if (connect_checked(fd, sin) < 0) {
    sys_error("connect");
    return -1;
  }
  return owner.release();
}

int _netopen(const char *host, const char *serv, int typ) { return _netopen4(host, serv, typ); }

int netopen(const char *path) {
  std::string np(path);
  std::size_t slash = np.size() > host_offset ? np.find('/', host_offset) : std::string::npos;
  if (slash == std::string::npos) {
    internal_error(_("%s: bad network path specification"), path);
    return -1;
  }
  // Splits the copy into two C strings: "/dev/tcp/h/80" has its slash at 10, giving host "h" and
  // service "80", and np[5] is 't'. Both pointers refer into np, which outlives the call.
  np[slash] = '\0';
  const char *host = np.c_str() + host_offset;
  const char *serv = np.c_str() + slash + 1;
  return _netopen(host, serv, np[5]);
}

int isnetconn(int fd) {
  sockaddr_storage sa;
  socklen_t l = sizeof sa;
  if (getpeername(fd, reinterpret_cast<sockaddr *>(&sa), &l) == 0)
    return 1;
  // These errors show that there is no connected socket; any other failure counts as connected.
  return (errno == ENOTSOCK || errno == ENOTCONN || errno == EINVAL) ? 0 : 1;
}
