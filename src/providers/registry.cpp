#include "providers/registry.h"

#include "providers/antigravity_provider.h"
#include "providers/claude_provider.h"
#include "providers/codex_provider.h"

namespace pelloquin {

ProviderRegistry makeProviders() {
  return {
      {"antigravity", {"agy", [](const Context& ctx) { return antigravity(ctx); }, "Antigravity"}},
      {"claude", {"claude", [](const Context& ctx) { return claude(ctx); }, "Claude Code"}},
      {"codex", {"codex", [](const Context& ctx) { return codex(ctx); }, "Codex"}},
  };
}

}  // namespace pelloquin
