#pragma once
// One JSON-RPC request step over the Codex app server's pipes: messages are
// compact JSON lines written to the child's standard input; replies are JSON
// values read one after another from its standard output, skipping
// notifications and server requests (anything with a "method") and replies to
// other ids. All reading in one session shares a budget of `kCodexReadBudget`
// bytes; once it is spent every read fails.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <streambuf>
#include <string>

#include "readings/json_value.h"
#include "tools/running_tool.h"

namespace pelloquin {

inline constexpr std::size_t kCodexReadBudget = 2097152;

struct RpcReply {
  bool ok = false;   // a reply came with a "result" and without an "error"
  JsonValue result;  // the parsed "result"; null when absent
};

class CodexSession {
 public:
  explicit CodexSession(RunningTool& server);
  CodexSession(const CodexSession&) = delete;
  CodexSession& operator=(const CodexSession&) = delete;
  ~CodexSession();

  // id 0 sends a notification and succeeds once written. `params` is raw JSON.
  RpcReply request(std::int64_t id, std::string_view method,
                   std::optional<std::string_view> params = std::nullopt);

 private:
  class BudgetedBuffer;
  std::unique_ptr<BudgetedBuffer> buffer_;
  RunningTool& server_;
};

// The message text of one request or notification, with its line feed.
std::string rpcMessage(std::int64_t id, std::string_view method,
                       std::optional<std::string_view> params);

}  // namespace pelloquin
