#pragma once
// `BoundedBuffer`: a growable byte buffer that keeps at most `limit` bytes, the
// sink that a run copies a child's output stream into. Its one way in is
// `write`, so no bulk path can go around the limit. A write keeps what still
// fits and silently drops the rest, yet always reports the whole length as
// accepted, so the copying of a tool's output never stops with a short write
// and the tool is never blocked by a full pipe.
// Written by one thread; read after the writing has ended.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelloquin {

class BoundedBuffer {
 public:
  explicit BoundedBuffer(std::int64_t limitBytes) : limit(limitBytes) {}

  std::size_t write(std::string_view bytes);  // the number of bytes accepted

  std::size_t size() const { return buffer_.size(); }  // unread bytes
  std::string_view bytes() const { return buffer_; }
  std::string text() const { return buffer_; }

  const std::int64_t limit;  // the most bytes kept; 0 or less keeps none

 private:
  std::string buffer_;
};

}  // namespace pelloquin
