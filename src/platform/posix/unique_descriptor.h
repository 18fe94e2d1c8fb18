#pragma once
// The owner of a POSIX file descriptor, on the one owner template
// (platform/unique_resource.h).
#include <unistd.h>

#include "platform/unique_resource.h"

namespace pelloquin::posix {

struct DescriptorTraits {
  using Value = int;
  static Value empty() { return -1; }
  static bool held(Value fd) { return fd >= 0; }
  static void release(Value fd) { ::close(fd); }
};
using UniqueDescriptor = UniqueResource<DescriptorTraits>;

}  // namespace pelloquin::posix
