#pragma once
// One JSON-RPC request step over the Codex app server's pipes: messages are
// compact JSON lines written to the child's standard input; replies are read
// line by line from its standard output, one JSON value a line (blank lines
// are passed over), skipping notifications and server requests (anything with
// a "method") and replies to other ids. All reading in one session shares a
// budget of `kCodexReadBudget` bytes; once it is spent every read fails.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/process.h"
#include "readings/json_value.h"
#include "readings/json_writer.h"

namespace pelloquin {

inline constexpr std::size_t kCodexReadBudget = 2097152;

// The JSON-RPC code the app server gives when a request needs another kind of
// sign-in (rate limits asked of an API-key account).
inline constexpr std::int64_t kRpcInvalidRequest = -32600;

// The detail of a request that the app server answered with an "error": its
// JSON-RPC code, 0 when it gave none (`Error::as<RpcErrorReply>` finds it).
struct RpcErrorReply final : ErrorDetail {
  RpcErrorReply(std::string text, std::int64_t rpcCode)
      : ErrorDetail(std::move(text)), code(rpcCode) {}
  std::int64_t code;
};

// Fills the members of a message's "params" object; none: no "params".
using RpcParams = std::function<void(JsonObjectWriter&)>;

class CodexSession {
 public:
  CodexSession(PipeOut& requests, PipeIn& replies) : requests_(requests), replies_(replies) {}
  CodexSession(const CodexSession&) = delete;
  CodexSession& operator=(const CodexSession&) = delete;

  // id 0 sends a notification: null once written. For a request, the reply's
  // "result" (null when it is null); an error, saying why, when the message
  // could not be sent, no reply came, or the reply holds an "error" (then an
  // `RpcErrorReply`) or no "result".
  Result<JsonValue> request(std::int64_t id, std::string_view method,
                            const RpcParams& params = nullptr);

 private:
  // The next line of the output, without its line feed.
  Result<std::string> readLine();
  // The next message of the output that is a reply to `id`.
  Result<JsonValue> readReply(std::int64_t id);

  PipeOut& requests_;
  PipeIn& replies_;
  std::string unread_;    // read from the output, not yet taken as lines
  std::size_t used_ = 0;  // bytes of the budget read so far
};

// The message text of one request or notification, with its line feed.
std::string rpcMessage(std::int64_t id, std::string_view method, const RpcParams& params);

}  // namespace pelloquin
