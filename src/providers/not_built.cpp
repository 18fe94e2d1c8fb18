// Until the providers are built, every tool answers "missing" and the
// status-line mode prints nothing and fails.
#include "providers/registry.h"
#include "providers/statusline.h"

namespace pelloquin {

ProviderRegistry makeProviders() {
  Provider missing = [](const Context&) { return Reading{.State = state::missing}; };
  return {{"antigravity", missing}, {"claude", missing}, {"codex", missing}};
}

Error claudeStatusline(std::istream&, std::ostream&) {
  return Error::make("the status line is not available yet");
}

}  // namespace pelloquin
