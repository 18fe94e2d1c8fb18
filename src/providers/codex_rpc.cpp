#include "providers/codex_rpc.h"

#include <algorithm>
#include <span>

#include "platform/try.h"

namespace pelloquin {
namespace {

constexpr std::size_t kReadChunk = 65536;

bool blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

std::string rpcMessage(std::int64_t id, std::string_view method, const RpcParams& params) {
  std::string message;
  JsonObjectWriter::append(message, [&](JsonObjectWriter& object) {
    if (id != 0) object.integer("id", id);
    object.string("method", method);
    if (params) object.object("params", params);
  });
  message += '\n';
  return message;
}

Result<std::string> CodexSession::readLine() {
  std::size_t searched = 0;
  for (;;) {
    if (std::size_t end = unread_.find('\n', searched); end != std::string::npos) {
      std::string line = unread_.substr(0, end);
      unread_.erase(0, end + 1);
      return line;
    }
    searched = unread_.size();
    const std::size_t room = std::min(kReadChunk, kCodexReadBudget - used_);
    if (room == 0) {
      return Error::make("the app server wrote more than " + std::to_string(kCodexReadBudget) +
                         " bytes");
    }
    unread_.resize(searched + room);
    Result<std::size_t> got = replies_.read(std::span<char>(unread_.data() + searched, room));
    unread_.resize(searched + got.valueOr(0));
    const std::size_t n = TRY_WRAP(std::move(got), "could not read from the app server");
    if (n == 0) return Error::make("the app server's output ended before its reply");
    used_ += n;
  }
}

Result<JsonValue> CodexSession::readReply(std::int64_t id) {
  for (;;) {
    const std::string line = TRY(readLine());
    if (blank(line)) continue;
    JsonValue value = TRY_WRAP(parseJson(line, JsonExtent::WholeText),
                               "the app server wrote a line that is not one JSON value");
    if (value.isNull()) continue;  // reads as a message without an id
    if (value.kind != JsonValue::Kind::Object) {
      return Error::make("the app server wrote a message that is not an object");
    }
    // A message with a method is the server's own request or notification,
    // never a reply, whatever its id: the server numbers its requests itself.
    if (value.member("method")) continue;
    const JsonValue* replyId = value.member("id");
    if (!replyId || replyId->isNull()) continue;
    if (replyId->kind != JsonValue::Kind::Integer) {
      return Error::make("the app server wrote a reply whose id is not an integer");
    }
    if (replyId->integer == id) return value;
  }
}

Result<JsonValue> CodexSession::request(std::int64_t id, std::string_view method,
                                        const RpcParams& params) {
  const std::string name(method);
  TRY_WRAP(requests_.write(rpcMessage(id, method, params)), "could not send " + name);
  if (id == 0) return JsonValue{};
  JsonValue reply = TRY_WRAP(readReply(id), "no reply to " + name);
  if (const JsonValue* error = reply.member("error")) {
    const JsonValue* code =
        error->kind == JsonValue::Kind::Object ? error->member("code") : nullptr;
    return Error::of<RpcErrorReply>(
        "the app server answered " + name + " with an error",
        code && code->kind == JsonValue::Kind::Integer ? code->integer : 0);
  }
  const JsonValue* result = reply.member("result");
  if (!result) return Error::make("the app server's reply to " + name + " has no result");
  return *result;
}

}  // namespace pelloquin
