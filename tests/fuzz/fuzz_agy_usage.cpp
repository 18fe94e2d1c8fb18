// `agy usage --json` output, and the e-mail pattern over the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "providers/antigravity_provider.h"
#include "providers/text_patterns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelloquin;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<Row> found = agyUsageRows(text);
  if (found.size() > kAgyMaxRows) std::abort();
  for (const Row& row : found) {
    if (row.label.empty() || !(row.remaining >= 0 && row.remaining <= 100)) std::abort();
    if (row.available && (*row.available < 0 || row.remaining != 0)) std::abort();
  }
  if (auto email = emailPattern.find(text)) {
    if (email->find('@') == std::string_view::npos || emailPattern.find(*email) != email)
      std::abort();
  }
  return 0;
}
