#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/unique_descriptor.h"
#include "platform/regular_file.h"

namespace pelloquin {

Result<std::string> readRegularFileStart(const std::string& path, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  posix::UniqueDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) return Error::fromErrno("could not open " + path, errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0)
    return Error::fromErrno("could not look at " + path, errno);
  if (!S_ISREG(status.st_mode)) return Error::make(path + " is not a regular file");

  std::string bytes(limit, '\0');
  std::size_t held = 0;
  while (held < limit) {
    ssize_t got = ::read(file.get(), bytes.data() + held, limit - held);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Error::fromErrno("could not read " + path, errno);
    if (got == 0) break;
    held += static_cast<std::size_t>(got);
  }
  bytes.resize(held);
  return bytes;
}

}  // namespace pelloquin
