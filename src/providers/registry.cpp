#include "providers/registry.h"

#include "providers/antigravity_provider.h"
#include "providers/claude_provider.h"
#include "providers/codex_provider.h"

namespace pelloquin {

ProviderRegistry makeProviders() {
  return {
      {"antigravity", {"agy", [](const Context& ctx) { return antigravity(ctx); }}},
      {"claude", {"claude", [](const Context& ctx) { return claude(ctx); }}},
      {"codex", {"codex", [](const Context& ctx) { return codex(ctx); }}},
  };
}

}  // namespace pelloquin
