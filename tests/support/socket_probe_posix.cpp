#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "support/socket_probe.h"

namespace pelloquin::test_support {

SocketProbe probeSocketsOnPort(std::uint16_t port) {
  SocketProbe probe;
  for (int fd = 0; fd < 4096; ++fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        local.sin_family != AF_INET)
      continue;
    if (ntohs(local.sin_port) != port) continue;
    ++probe.found;
    if ((fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) ++probe.inheritable;
  }
  return probe;
}

bool allowOpenFiles(unsigned count) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= count) return true;
  if (limit.rlim_max < count) return false;
  limit.rlim_cur = count;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

}  // namespace pelloquin::test_support
