#include "providers/claude_identity.h"

#include "platform/ascii_text.h"
#include "platform/base64url.h"
#include "platform/crypto.h"
#include "platform/try.h"
#include "readings/json_value.h"
#include "tools/cli_error.h"
#include "tools/tool_names.h"

namespace pelloquin {

Result<ClaudeStatusDocument> decodeClaudeStatus(std::string_view text) {
  const JsonValue parsed = TRY(parseJson(text, JsonExtent::WholeText));
  FieldReader fields(parsed);
  ClaudeStatusDocument doc{
      .loggedIn = fields.boolean("loggedIn"),
      .authMethod = fields.string("authMethod"),
      .email = fields.string("email"),
      .accountUuid = fields.string("accountUuid"),
      .orgId = fields.string("orgId"),
      .subscriptionType = fields.detailString("subscriptionType"),
  };
  if (!fields.ok()) return Error::make("the auth status is not the expected document");
  return doc;
}

ClaudeIdentity claudeIdentity(const Context& ctx, const RunCLIFunction& run) {
  CLIRun result = run(ctx, kClaudeCommand, {"auth", "status"});
  if (result.error.is(errCLINotFound())) return {ReadingState::Missing, {}};
  Result<ClaudeStatusDocument> doc = decodeClaudeStatus(result.output);

  if (result.error) {
    const CLIError* exit = result.error.as<CLIError>();
    if (exit && exit->code == 1 && (!doc || doc->loggedIn != true))
      return {ReadingState::SignedOut, {}};
    return {ReadingState::Error, {}};
  }
  if (!doc) return {ReadingState::Error, {}};
  if (doc->loggedIn == false) return {ReadingState::SignedOut, {}};
  if (doc->authMethod == "none") return {ReadingState::SignedOut, {}};
  if (!doc->loggedIn && doc->authMethod.empty()) return {ReadingState::Error, {}};

  std::string accountId =
      !doc->accountUuid.empty() ? doc->accountUuid : lowerAscii(trimAscii(doc->email));
  if (accountId.empty()) return {ReadingState::Unavailable, {}, doc->subscriptionType};
  Result<Digest> digest =
      sha256("Pelloquin/1/" + accountId + "|" + doc->orgId + "|" + doc->authMethod);
  if (!digest) return {ReadingState::Error, {}};
  return {identity::authenticated, lowerHex(*digest), doc->subscriptionType};
}

}  // namespace pelloquin
