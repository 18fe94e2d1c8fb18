// `claude auth status` output, with each exit status the identity check reads.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "providers/claude_identity.h"
#include "tools/cli_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelloquin;
  std::string output(reinterpret_cast<const char*>(data), size);
  for (int code : {0, 1, 2}) {
    auto run = [&](const Context&, std::string_view, const std::vector<std::string>&) {
      return CLIRun{.output = output, .error = code == 0 ? Error() : makeCLIError(code, "")};
    };
    ClaudeIdentity who = claudeIdentity(Context::background(), run);
    if ((who.state == identity::authenticated) != (who.binding.size() == 64)) std::abort();
    if (code == 2 && who.state != ReadingState::Error) std::abort();
  }
  return 0;
}
