#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "platform/file_lock.h"
#include "platform/posix/unique_descriptor.h"

namespace pelloquin {

Result<FileLock> FileLock::acquire(const std::string& path, std::chrono::milliseconds patience) {
  posix::UniqueDescriptor file(::open(
      path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (!file) return Error::fromErrno("could not open the lock " + path, errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return Error::make("the lock " + path + " is not a regular file");
  }
  const auto giveUp = std::chrono::steady_clock::now() + patience;
  while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return Error::fromErrno("could not lock " + path, errno);
    }
    if (std::chrono::steady_clock::now() >= giveUp) return Error::make(path + " stayed locked");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return FileLock(UniqueNativeFile(file.release()));
}

}  // namespace pelloquin
