// The app server's output: the whole dialogue over in-memory pipes, reading
// the fuzzed bytes as everything the server prints.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "providers/codex_provider.h"

namespace {

class BytesReader : public pelloquin::PipeReader {
 public:
  explicit BytesReader(std::string_view bytes) : bytes_(bytes) {}
  pelloquin::Result<std::size_t> read(std::span<char> buffer) override {
    // Small reads, so values cross the buffer's refills.
    std::size_t n = std::min({buffer.size(), bytes_.size(), std::size_t{7}});
    std::memcpy(buffer.data(), bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
  }
  void close() override { bytes_ = {}; }

 private:
  std::string_view bytes_;
};

class DiscardingWriter : public pelloquin::PipeWriter {
 public:
  pelloquin::Error write(std::string_view) override { return {}; }
  void close() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelloquin;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  BytesReader reader(text);
  DiscardingWriter writer;
  Reading r = codexDialogue(reader, writer, 1750000000);
  if (r.state == ReadingState::Ready && (r.rows.empty() || r.rows.size() > 2)) std::abort();
  (void)codexWindows(text, "a", 1750000000);
  return 0;
}
