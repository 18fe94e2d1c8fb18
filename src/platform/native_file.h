#pragma once
// The owner of an open file in the platform's own kind (a HANDLE on Windows, a
// file descriptor elsewhere), for the portable types that hold one: released
// as the platform's own owner of that kind releases it.
#include <cstdint>

#include "platform/unique_resource.h"

namespace pelloquin {

struct NativeFileTraits {
  using Value = std::intptr_t;
  static Value empty() { return -1; }
  static bool held(Value value) { return value != -1; }
  static void release(Value value);  // one per platform, beside its file calls
};
using UniqueNativeFile = UniqueResource<NativeFileTraits>;

}  // namespace pelloquin
