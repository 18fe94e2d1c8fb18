#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files.h"
#include "platform/posix/unique_descriptor.h"
#include "platform/try.h"

namespace pelloquin {
std::string joinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

Error createPrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return {};
  if (errno == EEXIST) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return Error::make("could not create the folder " + path + ": a file of that name exists",
                       EEXIST);
  }
  if (errno != ENOENT) return Error::fromErrno("could not create the folder " + path, errno);
  std::size_t slash = path.find_last_of('/');
  while (slash != std::string::npos && slash > 0 && slash + 1 == path.size()) {
    slash = path.find_last_of('/', slash - 1);
  }
  if (slash == std::string::npos || slash == 0)
    return Error::fromErrno("could not create the folder " + path, errno);
  TRY(createPrivateFolder(path.substr(0, slash)));
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return {};
  return Error::fromErrno("could not create the folder " + path, errno);
}

Result<ExclusiveFile> ExclusiveFile::create(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Error::fromErrno("could not create " + path, errno);
  return ExclusiveFile(fd);
}

void NativeFileTraits::release(Value value) {
  posix::DescriptorTraits::release(static_cast<int>(value));
}

Error ExclusiveFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(static_cast<int>(handle_.get()), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::fromErrno("could not write the file", errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Closed here rather than by the owner, so that a failure is reported.
Error ExclusiveFile::close() {
  if (!handle_) return {};
  if (::close(static_cast<int>(handle_.release())) != 0)
    return Error::fromErrno("could not close the file", errno);
  return {};
}

Error replaceFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return Error::fromErrno("could not replace " + to, errno);
  return {};
}

Error removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return Error::fromErrno("could not remove " + path, errno);
  return {};
}

}  // namespace pelloquin
