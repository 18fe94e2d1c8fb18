// The app server's output: the whole dialogue over in-memory pipes, reading
// the fuzzed bytes as everything the server prints.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/pipe_channel.h"
#include "providers/codex_provider.h"

namespace {

// A server's output that holds the bytes, read in small pieces so that lines
// cross the reads.
class RecordedOutput final : public pelloquin::PipeChannel {
 public:
  explicit RecordedOutput(std::string_view bytes) : bytes_(bytes) {}
  pelloquin::Result<std::size_t> readSome(std::span<char> buffer) override {
    std::size_t n = std::min({buffer.size(), bytes_.size(), std::size_t{7}});
    std::memcpy(buffer.data(), bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
  }
  pelloquin::Result<std::size_t> writeSome(std::string_view bytes) override { return bytes.size(); }

 protected:
  void wake() override {}
  void release() override { bytes_ = {}; }

 private:
  std::string_view bytes_;
};

// A server that prints the bytes and ignores what it is sent.
class RecordedServer final : public pelloquin::RunningTool {
 public:
  explicit RecordedServer(std::string_view bytes)
      : input_(std::make_unique<RecordedOutput>("")),
        output_(std::make_unique<RecordedOutput>(bytes)) {}
  pelloquin::PipeOut& input() override { return input_; }
  pelloquin::PipeIn& output() override { return output_; }
  pelloquin::Result<std::int64_t> wait() override { return std::int64_t{0}; }
  void terminate() override {}

 private:
  pelloquin::PipeOut input_;
  pelloquin::PipeIn output_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelloquin;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RecordedServer server(text);
  Reading r = codexDialogue(server, 1750000000);
  // Two main rows at most, and two for each extra limit.
  const std::size_t mostRows = 2 + 2 * kCodexMaxExtraLimits;
  if (r.state == ReadingState::Ready && (r.rows.empty() || r.rows.size() > mostRows)) std::abort();
  for (const Row& row : r.rows) {
    if (row.label.empty() || row.label.find('<') != std::string::npos) std::abort();
  }
  if (r.credits && !r.credits->balance.empty() &&
      r.credits->balance.find_first_not_of("-.0123456789") != std::string::npos)
    std::abort();
  if (Result<JsonValue> result = parseJson(text, JsonExtent::WholeText)) {
    (void)codexWindows(*result, "a", 1750000000);
  }
  return 0;
}
