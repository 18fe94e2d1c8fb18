#include <fcntl.h>

#include "platform/socket_handles.h"

namespace pelloquin {

void keepSocketFromChildren(std::uintptr_t nativeSocket) {
  int fd = static_cast<int>(nativeSocket);
  int flags = fcntl(fd, F_GETFD);
  if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace pelloquin
