#include "providers/registry.h"

#include "providers/antigravity_provider.h"
#include "providers/claude_provider.h"
#include "providers/codex_provider.h"
#include "tools/tool_names.h"

namespace pelloquin {

ProviderRegistry makeProviders() {
  return {
      {std::string(kAntigravityTool),
       {std::string(kAntigravityCommand), [](const Context& ctx) { return antigravity(ctx); },
        "Antigravity"}},
      {std::string(kClaudeTool),
       {std::string(kClaudeCommand), [](const Context& ctx) { return claude(ctx); },
        "Claude Code"}},
      {std::string(kCodexTool),
       {std::string(kCodexCommand), [](const Context& ctx) { return codex(ctx); }, "Codex"}},
  };
}

}  // namespace pelloquin
