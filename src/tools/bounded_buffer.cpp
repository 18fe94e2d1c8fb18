#include "tools/bounded_buffer.h"

#include <algorithm>

namespace pelloquin {

std::size_t BoundedBuffer::write(std::string_view bytes) {
  auto held = static_cast<std::int64_t>(buffer_.size());
  if (held < limit) {
    auto room = static_cast<std::size_t>(limit - held);
    buffer_.append(bytes.substr(0, std::min(room, bytes.size())));
  }
  return bytes.size();
}

}  // namespace pelloquin
