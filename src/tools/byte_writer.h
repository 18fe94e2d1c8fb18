#pragma once
// A plain writer that offers nothing but its write: the sink that a run
// copies a child's output stream into, so every byte passes through `write`
// and no bulk path can go around a limit.
#include <cstddef>
#include <string_view>

namespace pelloquin {

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  // The number of bytes accepted.
  virtual std::size_t write(std::string_view bytes) = 0;
};

}  // namespace pelloquin
