#include <gtest/gtest.h>

#include "platform/base64url.h"
#include "platform/crypto.h"
#include "providers/claude_account.h"
#include "providers/claude_identity.h"
#include "providers/fake_cli.h"

namespace pelloquin {
namespace {

using test_support::exitCode;
using test_support::FakeCLI;

std::string expectedBinding(const std::string& text) { return lowerHex(*sha256(text)); }

ClaudeIdentity identityFor(std::string output, Error error) {
  FakeCLI cli;
  cli.answer("claude auth status", std::move(output), std::move(error));
  return claudeIdentity(Context::background(), cli.function());
}

TEST(ClaudeIdentity, GivesTheStateOfEachOutcome) {
  const std::string signedIn = test_support::kSignedInStatus;
  struct Case {
    const char* name;
    std::string output;
    Error error;
    ReadingState state;
  } cases[] = {
      {"exit 1, nothing printed", "", exitCode(1), ReadingState::SignedOut},
      {"exit 1, loggedIn false", R"({"loggedIn":false})", exitCode(1), ReadingState::SignedOut},
      {"exit 1, loggedIn null", R"({"loggedIn":null})", exitCode(1), ReadingState::SignedOut},
      {"exit 1, loggedIn true", signedIn, exitCode(1), ReadingState::Error},
      {"exit 2", R"({"loggedIn":false})", exitCode(2), ReadingState::Error},
      {"deadline", "", Context::deadlineError(), ReadingState::Error},
      {"exit 0, not JSON", "Logged in", {}, ReadingState::Error},
      {"exit 0, two values", signedIn + signedIn, {}, ReadingState::Error},
      {"exit 0, loggedIn a string",
       R"({"loggedIn":"true","authMethod":"x","accountUuid":"u"})",
       {},
       ReadingState::Error},
      {"exit 0, email a number", R"({"loggedIn":true,"email":5})", {}, ReadingState::Error},
      {"exit 0, loggedIn false",
       R"({"loggedIn":false,"authMethod":"claude.ai","accountUuid":"u"})",
       {},
       ReadingState::SignedOut},
      {"exit 0, authMethod none",
       R"({"loggedIn":true,"authMethod":"none","accountUuid":"u"})",
       {},
       ReadingState::SignedOut},
      {"exit 0, authMethod None counts as a method",
       R"({"authMethod":"None","accountUuid":"u"})",
       {},
       identity::authenticated},
      {"exit 0, empty object", "{}", {}, ReadingState::Error},
      {"exit 0, no loggedIn and no method", R"({"accountUuid":"u"})", {}, ReadingState::Error},
      {"exit 0, signed in without account id",
       R"({"loggedIn":true,"email":"  "})",
       {},
       ReadingState::Unavailable},
      {"exit 0, signed in", signedIn, {}, identity::authenticated},
  };
  for (const Case& c : cases) {
    ClaudeIdentity who = identityFor(c.output, c.error);
    EXPECT_EQ(who.state, c.state) << c.name;
    EXPECT_EQ(who.binding.empty(), who.state != identity::authenticated) << c.name;
  }
}

TEST(ClaudeIdentity, MissingToolIsMissingWithoutReadingAnything) {
  FakeCLI cli;  // answers nothing: not found
  ClaudeIdentity who = claudeIdentity(Context::background(), cli.function());
  EXPECT_EQ(who.state, ReadingState::Missing);
  EXPECT_EQ(cli.calls(), std::vector<std::string>{"claude auth status"});
}

TEST(ClaudeIdentity, BindsAccountOrganisationAndMethod) {
  ClaudeIdentity uuid = identityFor(R"({"authMethod":"claude.ai","accountUuid":" U-1 "})", {});
  EXPECT_EQ(uuid.binding,
            expectedBinding("Pelloquin/1/ U-1 ||claude.ai"));  // uuid as given, empty orgId

  ClaudeIdentity email = identityFor(
      R"({"loggedIn":true,"authMethod":"m","email":" Dev@Example.COM\t","orgId":"o"})", {});
  EXPECT_EQ(email.state, identity::authenticated);
  EXPECT_EQ(email.binding, expectedBinding("Pelloquin/1/dev@example.com|o|m"));

  const std::string base = R"({"loggedIn":true,"accountUuid":"u","orgId":"o","authMethod":"m"})";
  EXPECT_EQ(identityFor(base, {}).binding, identityFor(base, {}).binding);
  for (const char* changed :
       {R"({"loggedIn":true,"accountUuid":"U","orgId":"o","authMethod":"m"})",
        R"({"loggedIn":true,"accountUuid":"u","orgId":"o2","authMethod":"m"})",
        R"({"loggedIn":true,"accountUuid":"u","orgId":"o","authMethod":"m2"})"}) {
    EXPECT_NE(identityFor(changed, {}).binding, identityFor(base, {}).binding) << changed;
  }
  EXPECT_EQ(identityFor(base, {}).binding.size(), 64u);
}

// `claude auth status` as current versions print it: a JSON object over
// several lines. Signed in with claude.ai it carries apiProvider, email, orgId,
// orgName and subscriptionType, the last possibly null, and no accountUuid
// (anthropics/claude-code#45922, #47647). Signed out it exits 1 with
// loggedIn false, authMethod "none" and the folders it uses (as version
// 2.1.353 prints it). Under a token from the environment
// (CLAUDE_CODE_OAUTH_TOKEN) it names no account (anthropics/claude-code#84245).
TEST(ClaudeIdentity, ReadsTheDocumentsCurrentVersionsPrint) {
  struct Case {
    const char* name;
    std::string output;
    Error error;
    ReadingState state;
    const char* boundText;  // the digested text when authenticated
    const char* plan;       // the subscription type passed on, never digested
  } cases[] = {
      {"signed in with claude.ai",
       "{\n"
       "  \"loggedIn\": true,\n"
       "  \"authMethod\": \"claude.ai\",\n"
       "  \"apiProvider\": \"firstParty\",\n"
       "  \"email\": \"Ann.Example@Example.com\",\n"
       "  \"orgId\": \"3f0c9d2e-7a41-4b6e-9c55-1d2e3f4a5b6c\",\n"
       "  \"orgName\": \"Ann's Individual Org\",\n"
       "  \"subscriptionType\": \"max\"\n"
       "}\n",
       {},
       identity::authenticated,
       "Pelloquin/1/ann.example@example.com|3f0c9d2e-7a41-4b6e-9c55-1d2e3f4a5b6c|claude.ai",
       "max"},
      {"signed in to a team plan",
       "{\n  \"loggedIn\": true,\n  \"authMethod\": \"claude.ai\",\n"
       "  \"email\": \"ann@example.com\",\n  \"orgId\": \"org-2\",\n"
       "  \"subscriptionType\": \"team\",\n  \"storedClaudeAiLogin\": true,\n"
       "  \"planTier\": \"team_standard\"\n}\n",
       {},
       identity::authenticated,
       "Pelloquin/1/ann@example.com|org-2|claude.ai",
       "team"},
      // A plan in a shape this program does not know is left out; the sign-in stands.
      {"subscription type of another kind",
       R"({"loggedIn":true,"authMethod":"claude.ai","email":"ann@example.com","orgId":"org-2",)"
       R"("subscriptionType":{"name":"max"}})",
       {},
       identity::authenticated,
       "Pelloquin/1/ann@example.com|org-2|claude.ai",
       ""},
      {"signed in, subscription type null",
       "{\r\n  \"loggedIn\": true,\r\n  \"authMethod\": \"claude.ai\",\r\n"
       "  \"apiProvider\": \"firstParty\",\r\n  \"apiKeySource\": \"/login managed key\",\r\n"
       "  \"email\": \"ann@example.com\",\r\n  \"orgId\": \"org-2\",\r\n"
       "  \"orgName\": null,\r\n  \"subscriptionType\": null\r\n}\r\n",
       {},
       identity::authenticated,
       "Pelloquin/1/ann@example.com|org-2|claude.ai",
       ""},
      {"signed out",
       "{\n"
       "  \"loggedIn\": false,\n"
       "  \"authMethod\": \"none\",\n"
       "  \"apiProvider\": \"firstParty\",\n"
       "  \"analyticsDisabled\": false,\n"
       "  \"projectsDirectory\": \"C:\\\\Users\\\\Ann\\\\.claude\\\\projects\",\n"
       "  \"configDirectory\": \"C:\\\\Users\\\\Ann\\\\.claude\",\n"
       "  \"loginExpiresAt\": null,\n"
       "  \"consoleProfileSignInOffered\": false\n"
       "}\n",
       exitCode(1), ReadingState::SignedOut, nullptr, ""},
      {"token from the environment",
       "{\n  \"loggedIn\": true,\n  \"authMethod\": \"oauth_token\",\n"
       "  \"apiProvider\": \"firstParty\"\n}\n",
       {},
       ReadingState::Unavailable,
       nullptr,
       ""},
      // As measured with 2.1.353: every member it prints for a subscription,
      // on Windows with CRLF and escaped paths.
      {"subscription, as measured on Windows",
       "{\r\n  \"loggedIn\": true,\r\n  \"authMethod\": \"claude.ai\",\r\n"
       "  \"apiProvider\": \"firstParty\",\r\n  \"analyticsDisabled\": false,\r\n"
       "  \"projectsDirectory\": \"C:\\\\Users\\\\Ann\\\\.claude\\\\projects\",\r\n"
       "  \"configDirectory\": \"C:\\\\Users\\\\Ann\\\\.claude\",\r\n"
       "  \"loginExpiresAt\": 1797690000000,\r\n  \"consoleProfileSignInOffered\": false,\r\n"
       "  \"email\": \"Some.One@Example.com\",\r\n  \"orgId\": \"org-3\",\r\n"
       "  \"orgName\": \"Team\",\r\n  \"subscriptionType\": \"pro\",\r\n"
       "  \"storedClaudeAiLogin\": true,\r\n  \"planTier\": \"pro\"\r\n}\r\n",
       {},
       identity::authenticated,
       "Pelloquin/1/some.one@example.com|org-3|claude.ai",
       "pro"},
      {"subscription login without account details",
       "{\n  \"loggedIn\": true,\n  \"authMethod\": \"claude.ai\",\n  \"apiProvider\": "
       "\"firstParty\",\n"
       "  \"email\": null,\n  \"orgId\": null,\n  \"orgName\": null,\n"
       "  \"subscriptionType\": \"max\",\n  \"storedClaudeAiLogin\": true\n}\n",
       {},
       ReadingState::Unavailable,
       nullptr,
       "max"},
      {"ANTHROPIC_API_KEY",
       "{\n  \"loggedIn\": true,\n  \"authMethod\": \"api_key\",\n  \"apiProvider\": "
       "\"firstParty\",\n"
       "  \"apiKeySource\": \"ANTHROPIC_API_KEY\"\n}\n",
       {},
       ReadingState::Unavailable,
       nullptr,
       ""},
      {"Bedrock",
       "{\n  \"loggedIn\": true,\n  \"authMethod\": \"third_party\",\n  \"apiProvider\": "
       "\"bedrock\"\n}\n",
       {},
       ReadingState::Unavailable,
       nullptr,
       ""},
  };
  for (const Case& c : cases) {
    ClaudeIdentity who = identityFor(c.output, c.error);
    EXPECT_EQ(who.state, c.state) << c.name;
    EXPECT_EQ(who.binding, c.boundText ? expectedBinding(c.boundText) : "") << c.name;
    EXPECT_EQ(who.plan, c.plan) << c.name;
    EXPECT_TRUE(decodeClaudeStatus(c.output).ok()) << c.name;  // read, not merely refused
  }
}

}  // namespace
}  // namespace pelloquin
