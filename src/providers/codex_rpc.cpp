#include "providers/codex_rpc.h"

#include <algorithm>
#include <array>
#include <istream>

#include "readings/json_value.h"
#include "readings/json_writer.h"

namespace pelloquin {

// A read buffer over the child's output that stops at the budget.
class CodexSession::BudgetedBuffer : public std::streambuf {
 public:
  explicit BudgetedBuffer(RunningTool& server) : server_(server) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    std::size_t room = std::min(chunk_.size(), kCodexReadBudget - used_);
    if (room == 0) return traits_type::eof();
    Result<std::size_t> got = server_.read(std::span<char>(chunk_.data(), room));
    if (!got || *got == 0) return traits_type::eof();
    used_ += *got;
    setg(chunk_.data(), chunk_.data(), chunk_.data() + *got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  RunningTool& server_;
  std::array<char, 65536> chunk_{};
  std::size_t used_ = 0;
};

CodexSession::CodexSession(RunningTool& server)
    : buffer_(std::make_unique<BudgetedBuffer>(server)), server_(server) {}

CodexSession::~CodexSession() = default;

std::string rpcMessage(std::int64_t id, std::string_view method,
                       std::optional<std::string_view> params) {
  std::string message = "{";
  if (id != 0) message += "\"id\":" + std::to_string(id) + ",";
  message += "\"method\":";
  appendJsonString(message, method);
  if (params) {
    message += ",\"params\":";
    message += *params;
  }
  message += "}\n";
  return message;
}

RpcReply CodexSession::request(std::int64_t id, std::string_view method,
                               std::optional<std::string_view> params) {
  if (server_.write(rpcMessage(id, method, params))) return {};
  if (id == 0) return {.ok = true, .result = {}};

  std::istream replies(buffer_.get());
  for (;;) {
    Result<JsonValue> value = parseJsonValue(replies);
    if (!value) return {};
    if (value->isNull()) continue;  // reads as a message without an id
    if (value->kind != JsonValue::Kind::Object) return {};
    // A message with a method is the server's own request or notification,
    // never a reply, whatever its id: the server numbers its requests itself.
    if (value->member("method")) continue;
    const JsonValue* replyId = value->member("id");
    if (!replyId || replyId->isNull()) continue;
    if (replyId->kind != JsonValue::Kind::Integer) return {};
    if (replyId->integer != id) continue;
    const JsonValue* result = value->member("result");
    if (!result) return {};
    return {.ok = !value->member("error"), .result = *result};
  }
}

}  // namespace pelloquin
