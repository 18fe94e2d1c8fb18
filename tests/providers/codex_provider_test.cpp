/*
 * Drives the client side of the codex app-server protocol against an in-memory fake and checks the
 * Reading that comes out. A map from method name to reply text scripts the fake; the dialogue then
 * sends initialize, initialized, account/read and account/rateLimits/read in that order, and
 * state, account text, rows, plan and credits are compared. Lower layers are also tested directly:
 * the session's error messages, the choice of windows from a parsed result, and the titles and
 * labels. The last tests go through codex() with an injected start function, which shows how the
 * server is ended, terminated or cut off by a deadline.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "providers/codex_provider.h"
#include "providers/codex_rpc.h"
#include "providers/fake_app_server.h"
#include "tools/cli_error.h"

namespace pelloquin {
namespace {

using test_support::FakeAppServer;
using namespace std::chrono_literals;

// The moment the dialogue and window tests treat as now, in Unix seconds. Reset times are compared
// with it: 1750003600 is an hour ahead and is kept, while a window whose resetsAt equals
// 1750000000 counts as passed and drops out.
constexpr std::int64_t kCodexNow = 1'750'000'000;

// $ID marks where the id of the request being answered goes. As plain text it would not be valid
// JSON, so a reply holding it can only be read once the number is filled in. The closing newline
// matters because messages are separated by lines.
const char* kInitialized = R"({"id":$ID,"result":{"userAgent":"codex"}})"
                           "\n";
// Carries a user id, an email and a workspace name but neither planType nor workspaceRouting, so
// readings built on it have no plan and an empty third part in the account text.
const char* kChatGPT =
    R"({"id":$ID,"result":{"account":{"type":"chatgpt","email":"dev@example.com","workspaceName":"Team"},"userId":"user-7"}})"
    "\n";
// Remaining is 100 minus usedPercent, so these windows read as 75 and 0. Both reset times lie far
// beyond kCodexNow, which keeps the windows from being dropped as passed.
const char* kLimits =
    R"({"id":$ID,"result":{"accountId":"acct","rateLimits":{"primary":{"usedPercent":25,"windowDurationMins":300,"resetsAt":4102444800},)"
    R"("secondary":{"usedPercent":100,"windowDurationMins":10080,"resetsAt":4102444900}}}})"
    "\n";

// A method left out of the map gets no answer. The server is shared rather than owned by one test
// variable because startOf keeps a second reference inside its lambda.
std::shared_ptr<FakeAppServer> serverWith(std::map<std::string, std::string> replies) {
  auto server = std::make_shared<FakeAppServer>();
  server->replies = std::move(replies);
  return server;
}

// Returns a fresh map on every call, so a test can replace or erase one reply without touching the
// others.
std::map<std::string, std::string> healthy() {
  return {{"initialize", kInitialized},
          {"account/read", kChatGPT},
          {"account/rateLimits/read", kLimits}};
}

// The started tool is a temporary that lives until the whole expression is done, so its pipes stay
// usable during the dialogue and it is gone once the Reading is returned. The server itself stays
// with the caller, who can still ask it what was written.
Reading dialogue(FakeAppServer& server) { return codexDialogue(*server.start(), kCodexNow); }

TEST(CodexDialogue, WritesTheFourMessagesAndReadsTheLimits) {
  auto server = serverWith(healthy());
  Reading r = dialogue(*server);
  // Compared byte for byte, so member order and line ends count. Requests are numbered 1, 2 and 3
  // in sending order; initialized carries no id because it is a notification and expects no reply.
  EXPECT_EQ(server->written(),
            "{\"id\":1,\"method\":\"initialize\",\"params\":{\"capabilities\":null,\"clientInfo\":"
            "{\"name\":\"pelloquin\",\"title\":\"Pelloquin\",\"version\":\"1.0.0\"}}}\n"
            "{\"method\":\"initialized\"}\n"
            "{\"id\":2,\"method\":\"account/read\",\"params\":{\"refreshToken\":false}}\n"
            "{\"id\":3,\"method\":\"account/rateLimits/read\"}\n");
  // The account text joins four parts with bars: user id, workspace name, workspace routing id and
  // the accountId from the limits. No routing id was sent, hence the two bars in a row. Comparing
  // the whole Reading also proves that plan and credits stay unset.
  EXPECT_EQ(r,
            (Reading{.state = ReadingState::Ready,
                     .account = "user-7|Team||acct",
                     .rows = {{.label = "5-hour limit", .remaining = 75, .resetsAt = 4102444800},
                              {.label = "Weekly limit", .remaining = 0, .resetsAt = 4102444900}}}));
}

TEST(CodexDialogue, SkipsNotificationsServerRequestsAndOtherIds) {
  auto replies = healthy();
  // Lines to pass over while waiting for id 1: a notification, blank lines, a null id with a
  // method, a reply to id 2, and two requests from the server. One of those requests even uses id
  // 1, so the presence of a method, not the id alone, must tell a request from a reply. The string
  // id is tolerated here only because a method stands beside it; without one it ends the read as
  // an error.
  replies["initialize"] = std::string(R"({"method":"note"})") + "\n\n \r\n" +
                          R"({"id":null,"method":"x"})" + "\n" + R"({"id":2,"result":{}})" + "\n" +
                          R"({"id":1,"method":"server/ask","params":{}})" + "\n" +
                          R"({"id":"req-1","method":"server/ask"})" + "\r\n" + kInitialized;
  // A bare null line is skipped, unlike an array line, which fails the request in the CodexSession
  // test below.
  replies["account/read"] =
      std::string("null\n") + R"({"method":"account/updated","params":{}})" + "\n" + kChatGPT;
  auto server = serverWith(replies);
  EXPECT_EQ(dialogue(*server).state, ReadingState::Ready);
}

TEST(CodexDialogue, GivesTheStateOfEachOutcome) {
  // Presence and value are told apart. An error member fails the request even when it is null, and
  // a null result satisfies initialize, but a missing result does not. A null account means signed
  // out, while an absent one is an error. Member names and the account type match without regard
  // to case. For the limits, code -32600 and an unreadable result give Unavailable; another code
  // or none gives Error.
  struct Case {
    const char* name;
    // Names the single step whose reply is replaced; the other steps stay healthy, so the state
    // can be blamed on this one.
    const char* method;
    std::string reply;  // replaces the healthy reply; empty: no reply, the server ends
    ReadingState state;
  } cases[] = {
      {"initialize error", "initialize", R"({"id":$ID,"error":{"code":-1}})", ReadingState::Error},
      {"initialize error null", "initialize", R"({"id":$ID,"error":null,"result":{}})",
       ReadingState::Error},
      {"initialize without result", "initialize", R"({"id":$ID})", ReadingState::Error},
      {"initialize result null", "initialize", R"({"id":$ID,"result":null})", ReadingState::Ready},
      {"id not an integer", "initialize", R"({"id":"1","result":{}})", ReadingState::Error},
      {"id with a fraction", "initialize", R"({"id":1.0,"result":{}})", ReadingState::Error},
      {"malformed JSON", "initialize",
       R"({"id":$ID,"result":)"
       "\n}",
       ReadingState::Error},
      {"server ends", "initialize", "", ReadingState::Error},
      {"account null", "account/read", R"({"id":$ID,"result":{"account":null}})",
       ReadingState::SignedOut},
      {"account absent", "account/read", R"({"id":$ID,"result":{"userId":"u"}})",
       ReadingState::Error},
      {"result not an object", "account/read", R"({"id":$ID,"result":"x"})", ReadingState::Error},
      {"account a string", "account/read", R"({"id":$ID,"result":{"account":"x"}})",
       ReadingState::Error},
      {"account without type", "account/read", R"({"id":$ID,"result":{"account":{"email":"e"}}})",
       ReadingState::Error},
      {"userId a number", "account/read",
       R"({"id":$ID,"result":{"account":{"type":"chatgpt"},"userId":5}})", ReadingState::Error},
      {"api key", "account/read", R"({"id":$ID,"result":{"account":{"type":"apiKey"}}})",
       ReadingState::Unavailable},
      {"ChatGPT in capitals", "account/read",
       R"({"id":$ID,"result":{"ACCOUNT":{"TYPE":"CHATGPT"}}})", ReadingState::Ready},
      {"rate limits refused for the sign-in", "account/rateLimits/read",
       R"({"id":$ID,"error":{"code":-32600,"message":"chatgpt authentication required"}})",
       ReadingState::Unavailable},
      {"rate limits error without a code", "account/rateLimits/read",
       R"({"id":$ID,"error":{"message":"no"}})", ReadingState::Error},
      {"rate limits error of another code", "account/rateLimits/read",
       R"({"id":$ID,"error":{"code":-32601,"message":"no"}})", ReadingState::Error},
      {"rate limits never come", "account/rateLimits/read", "", ReadingState::Error},
      {"rate limits unreadable", "account/rateLimits/read", R"({"id":$ID,"result":[]})",
       ReadingState::Unavailable},
  };
  for (const Case& c : cases) {
    auto replies = healthy();
    if (c.reply.empty()) {
      replies.erase(c.method);
    } else {
      // The newline is added here because the table's replies lack it. The malformed case has a
      // newline of its own inside: its first line is an incomplete value and must fail by itself,
      // though the brace on the next line would complete it.
      replies[c.method] = c.reply + "\n";
    }
    auto server = serverWith(replies);
    // Turns a missing reply into an end of output. The dialogue is given no deadline here, so with
    // a silent server that keeps running the read would have nothing to end its wait.
    server->endsWhenUnanswered = true;
    EXPECT_EQ(dialogue(*server).state, c.state) << c.name;
  }
}

TEST(CodexDialogue, AccountTextFallsBackToTheEmail) {
  auto replies = healthy();
  // The userId is present but empty, so the email takes the first place in the account text. The
  // workspace name and the accountId keep their own places, and the routing part stays empty.
  replies["account/read"] =
      R"({"id":$ID,"result":{"account":{"type":"chatgpt","email":"dev@example.com","workspaceName":"W"},"userId":""}})"
      "\n";
  auto server = serverWith(replies);
  EXPECT_EQ(dialogue(*server).account, "dev@example.com|W||acct");
}

// A failed request keeps its cause; the reply lines are those of one request.
TEST(CodexSession, SaysWhyARequestFailed) {
  // When a reply has both error and result, the error decides. In the last case two values share
  // one line, and the line is refused whole even though the second value is the awaited reply: one
  // line must hold exactly one JSON value.
  struct Case {
    std::string reply;  // empty: none, and the server ends
    std::string message;
  } cases[] = {
      {R"({"id":$ID,"error":{"code":-1},"result":{}})",
       "the app server answered initialize with an error"},
      {R"({"id":$ID})", "the app server's reply to initialize has no result"},
      {"", "no reply to initialize: the app server's output ended before its reply"},
      {R"({"id":"1","result":{}})",
       "no reply to initialize: the app server wrote a reply whose id is not an integer"},
      {"[1]", "no reply to initialize: the app server wrote a message that is not an object"},
      {R"({"id":2,"result":{}}{"id":$ID,"result":{}})",
       "no reply to initialize: the app server wrote a line that is not one JSON value: "},
  };
  for (const Case& c : cases) {
    // Only initialize is scripted, since each pass sends a single request.
    auto server = serverWith({});
    if (!c.reply.empty()) server->replies["initialize"] = c.reply + "\n";
    server->endsWhenUnanswered = true;
    // Held in a named variable because the session works on this tool's input and output, so the
    // tool has to outlive it.
    std::unique_ptr<RunningTool> tool = server->start();
    CodexSession session(tool->input(), tool->output());
    Result<JsonValue> reply = session.request(1, "initialize");
    // Asserted rather than expected, because the next line takes the error out of the result and
    // that needs a failed one. A failure here ends the whole test, not just this case.
    ASSERT_FALSE(reply.ok()) << c.reply;
    // Only the start of the message is compared. The JSON case ends in a colon followed by the
    // parser's own words, which this test leaves open.
    EXPECT_EQ(reply.error().message().substr(0, c.message.size()), c.message) << c.reply;
  }
  std::unique_ptr<RunningTool> closed = serverWith(healthy())->start();
  // With the input closed the failure comes from writing, before any reply is awaited, so the
  // message says what could not be sent. The healthy replies play no part.
  closed->input().close();
  CodexSession session(closed->input(), closed->output());
  // Id 0 goes with initialized, the one message that the dialogue writes without an id.
  EXPECT_EQ(session.request(0, "initialized").error().message(),
            "could not send initialized: the pipe was closed");
}

TEST(CodexDialogue, AnyReadBeyondTheBudgetFails) {
  auto replies = healthy();
  // A line of 1048576 x's plus 29 bytes of JSON around them, so just over 1 MiB. Two of them make
  // 2097210 bytes, 58 more than 2 MiB. They are notifications, which are skipped, yet their bytes
  // still count against the budget.
  std::string noise = R"({"method":"log","params":")" + std::string(1 << 20, 'x') + "\"}\n";
  replies["initialize"] = noise + noise + kInitialized;  // the reply lies beyond 2 MiB
  auto server = serverWith(replies);
  EXPECT_EQ(dialogue(*server).state, ReadingState::Error);
  // The counterpart with one noise line: a single message of more than 1 MiB is still accepted, so
  // it is the total read that fails the first dialogue, not the length of a line.
  replies["initialize"] = noise + kInitialized;
  auto within = serverWith(replies);
  EXPECT_EQ(dialogue(*within).state, ReadingState::Ready);
}

// The app server's replies in the shapes of the codex CLI's protocol schema
// (openai/codex, codex-rs/app-server-protocol/schema/json: v1/InitializeResponse,
// v2/ConfigWarningNotification, v2/GetAccountResponse,
// v2/GetAccountRateLimitsResponse): notifications between the replies, a
// null account when nobody is signed in (codex 0.177.3 then also refuses
// account/rateLimits/read with -32600), members this program does not read,
// nullable windows and reset times, and the per-limit view beside the
// single-bucket one.
TEST(CodexDialogue, ReadsTheRepliesOfTheRealAppServer) {
  // The first piece uses the delimiter j because the user agent ends in a parenthesis followed by
  // a quote, which would close a plain raw string too early. The notifications come after the
  // reply, so they are met while the answer to account/read is awaited.
  const std::string initialize =
      R"j({"id":$ID,"result":{"userAgent":"pelloquin/0.177.3 (Windows 10.0.26100; x86_64) unknown (pelloquin; 1.0.0)",)j"
      R"("codexHome":"C:\\Users\\Ann\\.codex","platformFamily":"windows","platformOs":"windows"}})"
      "\n"
      R"({"method":"configWarning","params":{"summary":"a setting is unknown","details":null,"path":null,"range":null}})"
      "\n"
      R"({"method":"remoteControl/status/changed","params":{"status":"disabled","environmentId":null},"emittedAtMs":1750000000123})"
      "\n";
  const std::string refused =
      R"({"id":$ID,"error":{"code":-32600,"message":"rate limits need a ChatGPT sign-in"}})"
      "\n";
  // Resets 3600 seconds after kCodexNow, so the window is still running; 12 percent used leaves
  // 88.
  const std::string window5h =
      R"({"usedPercent":12,"windowDurationMins":300,"resetsAt":1750003600})";
  // Placed twice in the newest reply, once as rateLimits and once as the codex entry of
  // rateLimitsByLimitId. The expected rows show it only once, so the two views must not be added
  // together.
  const std::string snapshot =
      R"({"limitId":"codex","limitName":null,"primary":)" + window5h +
      R"(,"secondary":{"usedPercent":40,"windowDurationMins":10080,"resetsAt":1750400000},)"
      R"("credits":{"hasCredits":false,"unlimited":false,"balance":"0"},"planType":"pro","rateLimitReachedType":null})";
  // The plan comes from account/read: the second sign-in reads as plus although planType in its
  // limits is null. It is kept even when the limits fail with -32603, while the account text then
  // stays empty. A null email or workspace name leaves its part of the account text empty, and a
  // null reset time reads as 0. The unnamed extra limit is titled from its id, so codex_other
  // becomes Codex other.
  struct Case {
    const char* name;
    std::string account;  // the account/read reply
    std::string limits;   // the account/rateLimits/read reply
    Reading reading;
  } cases[] = {
      {"nobody signed in",
       R"({"id":$ID,"result":{"account":null,"userId":null,"requiresOpenaiAuth":true,"workspaceRouting":null}})"
       "\n",
       refused,
       {.state = ReadingState::SignedOut}},
      {"ChatGPT sign-in, newest replies",
       R"({"id":$ID,"result":{"account":{"type":"chatgpt","email":"dev@example.com","planType":"pro",)"
       R"("workspaceName":"Team"},"userId":"user-7","requiresOpenaiAuth":true}})"
       "\n",
       R"({"id":$ID,"result":{"rateLimits":)" + snapshot + R"(,"rateLimitsByLimitId":{"codex":)" +
           snapshot +
           R"(,"codex_other":{"limitId":"codex_other","primary":{"usedPercent":3,"windowDurationMins":300,"resetsAt":null},"secondary":null}},)"
           R"("rateLimitResetCredits":{"availableCount":1,"credits":[{"id":"r-1","resetType":"codexRateLimits",)"
           R"("status":"available","expiresAt":1750600000}]},"accountId":"acct-1"}})"
           "\n",
       {.state = ReadingState::Ready,
        .account = "user-7|Team||acct-1",
        .rows = {{.label = "5-hour limit", .remaining = 88, .resetsAt = 1750003600},
                 {.label = "Weekly limit", .remaining = 60, .resetsAt = 1750400000},
                 {.label = "Codex other \u00b7 5-hour limit", .remaining = 97}},
        .plan = "pro"}},
      {"ChatGPT sign-in, nullable members null",
       R"({"id":$ID,"result":{"account":{"type":"chatgpt","email":null,"planType":"plus","workspaceName":null},)"
       R"("userId":"user-8","requiresOpenaiAuth":true}})"
       "\n",
       R"({"id":$ID,"result":{"rateLimits":{"limitId":null,"primary":{"usedPercent":30,"windowDurationMins":300,)"
       R"("resetsAt":null},"secondary":null,"credits":null,"planType":null},"rateLimitsByLimitId":null,)"
       R"("rateLimitResetCredits":null,"accountId":"acct-2"}})"
       "\n",
       {.state = ReadingState::Ready,
        .account = "user-8|||acct-2",
        .rows = {{.label = "5-hour limit", .remaining = 70, .resetsAt = 0}},
        .plan = "plus"}},
      // Signed in, so the plan is known even when the limits cannot be had.
      {"team sign-in, rate limits failing",
       R"({"id":$ID,"result":{"account":{"type":"chatgpt","email":"some.one@example.com",)"
       R"("planType":"team","workspaceName":"Some Team"},"userId":"user-9","requiresOpenaiAuth":true,)"
       R"("workspaceRouting":{"chatgptAccountId":"5b0f6a52-0c4e-4c1e-9f3a-2d6f1e7c8b90",)"
       R"("backendOrigin":"https://chatgpt.example","accountRoutingOverride":"us"}}})"
       "\n",
       R"({"id":$ID,"error":{"code":-32603,"message":"failed to fetch codex rate limits: timeout"}})"
       "\n",
       {.state = ReadingState::Error, .plan = "team"}},
      // A plan in a shape this program does not know is left out; the reading stands.
      {"plan of another kind",
       R"({"id":$ID,"result":{"account":{"type":"chatgpt","email":"dev@example.com",)"
       R"("planType":{"tier":"pro"},"workspaceName":"Team"},"userId":"user-7"}})"
       "\n",
       kLimits,
       {.state = ReadingState::Ready,
        .account = "user-7|Team||acct",
        .rows = {{.label = "5-hour limit", .remaining = 75, .resetsAt = 4102444800},
                 {.label = "Weekly limit", .remaining = 0, .resetsAt = 4102444900}}}},
      {"API key sign-in",
       R"({"id":$ID,"result":{"account":{"type":"apiKey"},"userId":null,"requiresOpenaiAuth":true}})"
       "\n",
       refused,
       {.state = ReadingState::Unavailable}},
      {"Amazon Bedrock sign-in",
       R"({"id":$ID,"result":{"account":{"type":"amazonBedrock","usesCodexManagedCredentials":false},"requiresOpenaiAuth":false}})"
       "\n",
       refused,
       {.state = ReadingState::Unavailable}},
  };
  for (const Case& c : cases) {
    auto server = serverWith({{"initialize", initialize},
                              {"account/read", c.account},
                              {"account/rateLimits/read", c.limits}});
    // Whole readings are compared, so a plan, row or credit that a case does not list makes it
    // fail.
    EXPECT_EQ(dialogue(*server), c.reading) << c.name;
  }
  // Asked anyway, the refusal of a reading without ChatGPT reads as unavailable.
  auto chatgpt = serverWith({{"initialize", initialize},
                             {"account/read", kChatGPT},
                             {"account/rateLimits/read", refused}});
  // kChatGPT has no planType, so the refused reading carries nothing but its state.
  EXPECT_EQ(dialogue(*chatgpt), (Reading{.state = ReadingState::Unavailable}));
}

// The signed-in dialogue as codex 0.177.3 holds it: notifications before the
// replies (account/updated once workspace routing is ready), the workspace's
// id in account/read's "workspaceRouting", additional limits as entries of
// their own, and "accountId" null in the rate limits. The workspace's id is
// part of the account, so two workspaces of one name never share a tag.
TEST(CodexDialogue, ReadsTheSignedInDialogueAndTellsWorkspacesApart) {
  const std::string initialize =
      R"({"id":$ID,"result":{"userAgent":"pelloquin/0.177.3","codexHome":"C:\\Users\\Ann\\.codex",)"
      R"("platformFamily":"windows","platformOs":"windows"}})"
      "\n"
      R"({"method":"configWarning","params":{"summary":"a setting is unknown","details":null}})"
      "\n"
      R"({"method":"remoteControl/status/changed","params":{"status":"disabled"},"emittedAtMs":1750000000123})"
      "\n";
  // Puts a notification in front of the reply and varies only the workspace id, so a difference
  // between two account texts can come from nothing else.
  auto accountIn = [](const std::string& workspaceId) {
    return R"({"method":"account/updated","params":{"authMode":"chatgpt","planType":"team","reason":"workspaceRoutingReady"}})"
           "\n"
           R"({"id":$ID,"result":{"account":{"type":"chatgpt","email":"some.one@example.com","planType":"team",)"
           R"("workspaceName":"Some Team"},"userId":"user-1","requiresOpenaiAuth":true,"workspaceRouting":{)"
           R"("chatgptAccountId":")" +
           workspaceId +
           R"(","backendOrigin":"https://chatgpt.example","accountRoutingOverride":"us"}}})"
           "\n";
  };
  // More than the allowance is used in the first window: 120 percent must read as 0 remaining, not
  // -20. The second leaves 100 - 47 = 53.
  const std::string bucket =
      R"({"limitId":"codex","limitName":null,"primary":{"usedPercent":120,"windowDurationMins":300,"resetsAt":1750003600},)"
      R"("secondary":{"usedPercent":47,"windowDurationMins":10080,"resetsAt":1750400000},)"
      R"("credits":{"hasCredits":false,"unlimited":false,"balance":"0"},"planType":"team","rateLimitReachedType":null})";
  const std::string limits =
      R"({"id":$ID,"result":{"ordinaryUsageAllowed":null,"rateLimits":)" + bucket +
      R"(,"rateLimitsByLimitId":{"codex":)" + bucket +
      R"(,"codex_other":{"limitId":"codex_other","limitName":"GPT-5.3-Codex-Spark","primary":{"usedPercent":3,)"
      R"("windowDurationMins":300,"resetsAt":1750003600},"secondary":null}},"accountId":null}})"
      "\n";
  // Leaves out account and plan, so the loop below compares state and rows separately and not this
  // Reading as a whole.
  const Reading expected{
      .state = ReadingState::Ready,
      .rows = {{.label = "5-hour limit", .remaining = 0, .resetsAt = 1750003600},
               {.label = "Weekly limit", .remaining = 53, .resetsAt = 1750400000},
               {.label = "GPT-5.3-Codex-Spark \u00b7 5-hour limit",
                .remaining = 97,
                .resetsAt = 1750003600}}};
  std::string accounts[2];
  const char* workspaces[2] = {"6f1c9a52-0000-4000-8000-000000000001",
                               "6f1c9a52-0000-4000-8000-000000000002"};
  for (int i = 0; i < 2; ++i) {
    auto server = serverWith({{"initialize", initialize},
                              {"account/read", accountIn(workspaces[i])},
                              {"account/rateLimits/read", limits}});
    Reading r = dialogue(*server);
    EXPECT_EQ(r.state, expected.state);
    EXPECT_EQ(r.rows, expected.rows);
    accounts[i] = r.account;
  }
  // The workspace id fills the third part. The text ends in a bar because accountId is null in the
  // limits, which leaves the fourth part empty.
  EXPECT_EQ(accounts[0], std::string("user-1|Some Team|") + workspaces[0] + "|");
  EXPECT_NE(accounts[0], accounts[1]) << "two workspaces named alike";

  // The discovery behind account/read failing, and a routing member of the
  // wrong type: no reading.
  for (
      const std::string& account :
      {std::string(
           R"({"id":$ID,"error":{"code":-32603,"message":"workspace routing discovery failed"}})"
           "\n"),
       std::string(
           R"({"id":$ID,"result":{"account":{"type":"chatgpt"},"userId":"u","workspaceRouting":"x"}})"
           "\n"),
       std::string(
           R"({"id":$ID,"result":{"account":{"type":"chatgpt"},"userId":"u","workspaceRouting":{"chatgptAccountId":7}}})"
           "\n")}) {
    // The limits reply is a good one in these passes, so the Error state comes from account/read
    // alone. A routing member that is present must have the right type; its absence is accepted
    // elsewhere, as in kChatGPT.
    auto server = serverWith({{"initialize", initialize},
                              {"account/read", account},
                              {"account/rateLimits/read", limits}});
    EXPECT_EQ(dialogue(*server), (Reading{.state = ReadingState::Error})) << account;
  }
  // A service failure behind the rate limits.
  auto failing = serverWith(
      {{"initialize", initialize},
       {"account/read", accountIn(workspaces[0])},
       {"account/rateLimits/read",
        R"({"id":$ID,"error":{"code":-32603,"message":"failed to fetch codex rate limits: 502"}})"
        "\n"}});
  // By the time the limits fail the account has been read, so the plan is reported, but the
  // account text and the rows are not.
  EXPECT_EQ(dialogue(*failing), (Reading{.state = ReadingState::Error, .plan = "team"}));
}

// Limits of particular models and the account's credits, in the shapes of
// codex 0.177.3's account/rateLimits/read, through the whole dialogue: each
// extra limit's rows follow the main ones in the order received, under a
// label only when it is safe, and credits never decide whether the limits
// read.
TEST(CodexDialogue, ShowsEveryLimitAndTheCreditsTheAppServerReports) {
  const std::string fiveHours =
      R"({"usedPercent":3,"windowDurationMins":300,"resetsAt":4102444800})";
  const std::string week = R"({"usedPercent":10,"windowDurationMins":10080,"resetsAt":4102444900})";
  const std::string main =
      R"({"limitId":"codex","limitName":null,"primary":{"usedPercent":12,"windowDurationMins":300,)"
      R"("resetsAt":4102444800},"secondary":{"usedPercent":47,"windowDurationMins":10080,"resetsAt":4102444900}})";
  auto entry = [](const std::string& id, const std::string& name, const std::string& primary,
                  const std::string& secondary) {
    return ",\"" + id + "\":{\"limitId\":\"" + id + "\",\"limitName\":" + name +
           ",\"primary\":" + primary + ",\"secondary\":" + secondary + "}";
  };
  // The two views differ on purpose. Only the codex entry has a weekly window, so the weekly row
  // proves that the main rows come from there, and only rateLimits has credits, so they must be
  // taken from it. Its planType must not reach the Reading, whose plan comes from account/read.
  auto reply = [&](const std::string& extras, const std::string& credits) {
    return R"({"id":$ID,"result":{"ordinaryUsageAllowed":null,"rateLimits":{"limitId":"codex",)"
           R"("primary":{"usedPercent":12,"windowDurationMins":300,"resetsAt":4102444800},"credits":)" +
           credits + R"(,"planType":"pro"},"rateLimitsByLimitId":{"codex":)" + main + extras +
           R"(},"accountId":null}})"
           "\n";
  };
  // With hasCredits false no credits are shown, although a balance of 0 is given.
  const std::string noCredits = R"({"hasCredits":false,"unlimited":false,"balance":"0"})";
  auto spark = [](const std::string& window, double remaining, std::int64_t reset) {
    return Row{
        .label = "GPT-5.3-Codex-Spark \u00b7 " + window, .remaining = remaining, .resetsAt = reset};
  };
  std::string hundred;
  // Model 0 has a null usedPercent and so gives no window. It must not use up one of the four
  // places, which is why the rows run from Model 1 to Model 4 and the other 95 entries are
  // dropped.
  for (int i = 0; i < 100; ++i) {
    std::string id = "m" + std::to_string(i);
    hundred += entry(id, "\"Model " + std::to_string(i) + "\"",
                     i == 0 ? R"({"usedPercent":null})" : fiveHours, "null");
  }
  // Extra limits are all or nothing: one entry with usedPercent as a string makes the whole
  // reading Unavailable, main rows included. Credits are lenient: null or malformed ones are left
  // out and the limits still read. A balance that is not a plain number is blanked while the
  // credits themselves remain, and a good one keeps its text, so 0.10 does not become 0.1.
  struct Case {
    const char* name;
    std::string extras, credits;
    std::vector<Row> extraRows;
    std::optional<Credits> shownCredits;
    // Defaults to Ready so that only the failing case has to name a state.
    ReadingState state = ReadingState::Ready;
  } cases[] = {
      {"one extra limit",
       entry("codex_other", "\"GPT-5.3-Codex-Spark\"", fiveHours, week),
       noCredits,
       {spark("5-hour limit", 97, 4102444800), spark("Weekly limit", 90, 4102444900)}},
      {"several, in the order received",
       entry("codex_b", "\"Beta\"", fiveHours, "null") +
           entry("codex_a", "\"Alpha\"", "null", week),
       noCredits,
       {{.label = "Beta \u00b7 5-hour limit", .remaining = 97, .resetsAt = 4102444800},
        {.label = "Alpha \u00b7 Weekly limit", .remaining = 90, .resetsAt = 4102444900}}},
      {"a name that is markup: the id stands in",
       entry("codex_other", R"("<img src=x onerror=alert(1)>")", fiveHours, "null"),
       noCredits,
       {{.label = "Codex other \u00b7 5-hour limit", .remaining = 97, .resetsAt = 4102444800}}},
      {"no safe name and no safe id: left out",
       entry("<b>", "\"\"", fiveHours, "null") + entry("x\\u0000y", "7", fiveHours, "null"),
       noCredits,
       {}},
      {"only a weekly window",
       entry("codex_other", "\"GPT-5.3-Codex-Spark\"", "null", week),
       noCredits,
       {spark("Weekly limit", 90, 4102444900)}},
      {"an extra entry that does not read: nothing reads",
       entry("codex_other", "\"Spark\"", R"({"usedPercent":"3"})", "null"),
       noCredits,
       {},
       std::nullopt,
       ReadingState::Unavailable},
      {"a hundred entries: the first four with a window",
       hundred,
       noCredits,
       {{.label = "Model 1 \u00b7 5-hour limit", .remaining = 97, .resetsAt = 4102444800},
        {.label = "Model 2 \u00b7 5-hour limit", .remaining = 97, .resetsAt = 4102444800},
        {.label = "Model 3 \u00b7 5-hour limit", .remaining = 97, .resetsAt = 4102444800},
        {.label = "Model 4 \u00b7 5-hour limit", .remaining = 97, .resetsAt = 4102444800}}},
      {"credits",
       "",
       R"({"hasCredits":true,"unlimited":false,"balance":"120"})",
       {},
       Credits{.balance = "120", .unlimited = false}},
      {"credits kept as written",
       "",
       R"({"hasCredits":true,"unlimited":false,"balance":"0.10"})",
       {},
       Credits{.balance = "0.10", .unlimited = false}},
      {"unlimited credits",
       "",
       R"({"hasCredits":true,"unlimited":true,"balance":null})",
       {},
       Credits{.balance = "", .unlimited = true}},
      {"credits absent", "", "null", {}},
      {"credits malformed", "", R"("lots")", {}},
      {"credits of the wrong type", "", R"({"hasCredits":"yes","balance":"5"})", {}},
      {"a balance that is no plain number",
       "",
       R"({"hasCredits":true,"unlimited":false,"balance":"1e3 <b>"})",
       {},
       Credits{.balance = "", .unlimited = false}},
  };
  for (const Case& c : cases) {
    auto server = serverWith({{"initialize", kInitialized},
                              {"account/read", kChatGPT},
                              {"account/rateLimits/read", reply(c.extras, c.credits)}});
    // For a state other than Ready this stays as it is: such a reading must have no account, rows
    // or credits.
    Reading expected{.state = c.state};
    if (c.state == ReadingState::Ready) {
      // Both the routing id and the accountId are missing from these replies, hence the two
      // closing bars.
      expected.account = "user-7|Team||";
      expected.rows = {{.label = "5-hour limit", .remaining = 88, .resetsAt = 4102444800},
                       {.label = "Weekly limit", .remaining = 53, .resetsAt = 4102444900}};
      // Extra rows go behind the main ones; vector equality checks the order as well as the
      // content.
      expected.rows.insert(expected.rows.end(), c.extraRows.begin(), c.extraRows.end());
      expected.credits = c.shownCredits;
    }
    Reading r = dialogue(*server);
    EXPECT_EQ(r.state, expected.state) << c.name;
    EXPECT_EQ(r.rows, expected.rows) << c.name;
    // Covers the account, credits and plan too. The two narrower checks before it make a failure
    // easier to place.
    EXPECT_EQ(r, expected) << c.name;
  }
}

TEST(CodexWindows, TitlesAnExtraLimitByItsNameOrItsReadableId) {
  // With no name to use, an id of 64 characters already gives no title.
  const std::string tooLong(64, 'a');
  // A usable name wins and loses the spaces around it. Markup or a no-break space makes a name
  // unusable, and then the id is turned into words: underscores become spaces and the first letter
  // a capital, so codex_spark_2 gives Codex spark 2. An id may start with a digit but not with an
  // underscore. When neither can be used there is no title, and the dialogue leaves that limit
  // out.
  struct Case {
    std::string name;
    std::string id;
    std::optional<std::string> title;
  } cases[] = {
      {"GPT-5.3-Codex-Spark", "codex_other", "GPT-5.3-Codex-Spark"},
      {"  Spark (fast)  ", "x", "Spark (fast)"},
      {"", "codex_other", "Codex other"},
      {"<img src=x onerror=alert(1)>", "codex_spark_2", "Codex spark 2"},
      {"Name\u00a0with a no-break space", "9_lives", "9 lives"},
      {"", "", std::nullopt},
      {"", "_leading", std::nullopt},
      {"<b>", "<b>", std::nullopt},
      {"", tooLong, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(limitTitle(c.name, c.id), c.title) << c.name << c.id;
}

TEST(CodexWindows, ChoosesTheCodexLimitWholeAndChecksEachWindow) {
  // An entry named exactly codex replaces rateLimits as a whole: when it is empty the result is
  // Unavailable, with no falling back to the window in rateLimits. Codex with a capital does not
  // count as that entry. A null usedPercent or a passed reset removes just that window, whereas a
  // wrong type, even in an entry for another limit, makes everything unavailable. Use above 100,
  // such as 100.5 or 250, leaves 0.
  struct Case {
    const char* name;
    std::string result;
    std::vector<Row> rows;  // empty: unavailable
  } cases[] = {
      {"codex entry wins over rateLimits",
       R"({"rateLimits":{"primary":{"usedPercent":1}},"rateLimitsByLimitId":{"other":{"primary":{"usedPercent":2}},"codex":{"primary":{"usedPercent":40,"windowDurationMins":60}}}})",
       {{.label = "1-hour limit", .remaining = 60},
        {.label = "Other \u00b7 Primary limit", .remaining = 98}}},
      {"codex entry without windows",
       R"({"rateLimits":{"primary":{"usedPercent":1}},"rateLimitsByLimitId":{"codex":{}}})",
       {}},
      {"Codex is not codex",
       R"({"rateLimits":{"primary":{"usedPercent":1}},"rateLimitsByLimitId":{"Codex":{}}})",
       {{.label = "Primary limit", .remaining = 99}}},
      // Past the limit the app server passes 120 or 250 through: nothing left.
      {"used 120, passed reset",
       R"({"rateLimits":{"primary":{"usedPercent":120},"secondary":{"usedPercent":5,"resetsAt":1750000000}}})",
       {{.label = "Primary limit", .remaining = 0}}},
      {"used 250 and 100.5",
       R"({"rateLimits":{"primary":{"usedPercent":250},"secondary":{"usedPercent":100.5}}})",
       {{.label = "Primary limit", .remaining = 0}, {.label = "Secondary limit", .remaining = 0}}},
      {"used below 0, none",
       R"({"rateLimits":{"primary":{"usedPercent":-5},"secondary":{"usedPercent":null}}})",
       {}},
      {"no length",
       R"({"rateLimits":{"primary":{"usedPercent":10,"windowDurationMins":0},"secondary":{"usedPercent":20}}})",
       {{.label = "Primary limit", .remaining = 90},
        {.label = "Secondary limit", .remaining = 80}}},
      {"missing used", R"({"rateLimits":{"primary":{"windowDurationMins":300}}})", {}},
      {"length with a fraction",
       R"({"rateLimits":{"primary":{"usedPercent":10,"windowDurationMins":300.5}}})",
       {}},
      {"wrong type in another entry",
       R"({"rateLimits":{"primary":{"usedPercent":10}},"rateLimitsByLimitId":{"x":{"primary":{"usedPercent":"1"}}}})",
       {}},
      {"accountId a number", R"({"rateLimits":{"primary":{"usedPercent":10}},"accountId":1})", {}},
      {"not an object", R"("nope")", {}},
  };
  for (const Case& c : cases) {
    Result<JsonValue> result = parseJson(c.result, JsonExtent::WholeText);
    ASSERT_TRUE(result.ok()) << c.name;
    // Called without a session, so a table row is the bare result object and not a full reply with
    // an id. The account text passed in must not show up in an unavailable reading, as the whole
    // comparison below checks.
    Reading r = codexWindows(*result, "acct", kCodexNow);
    if (c.rows.empty()) {
      EXPECT_EQ(r, (Reading{.state = ReadingState::Unavailable})) << c.name;
    } else {
      EXPECT_EQ(r.state, ReadingState::Ready) << c.name;
      // Rows are compared with their reset times; where a case gives none, the default has to
      // match.
      EXPECT_EQ(r.rows, c.rows) << c.name;
    }
  }
}

TEST(CodexWindows, LabelsWindowsByTheirLength) {
  // The largest unit that divides the length evenly is used: 2880 / 1440 gives 2 days, 300 / 60
  // gives 5 hours, and 90 stays in minutes. Exactly one day and exactly seven days have names of
  // their own, but 20160 is 14 days and not two weeks. Zero or a negative length takes the
  // caller's fallback.
  struct Case {
    std::int64_t minutes;
    const char* label;
  } cases[] = {{10080, "Weekly limit"}, {1440, "Daily limit"},  {0, "Fallback"},
               {-5, "Fallback"},        {2880, "2-day limit"},  {300, "5-hour limit"},
               {90, "90-minute limit"}, {20160, "14-day limit"}};
  for (const Case& c : cases) EXPECT_EQ(windowLabel(c.minutes, "Fallback"), c.label) << c.minutes;
}

TEST(Codex, MissingCodexIsMissingAndOtherFailuresAreErrors) {
  // Stands in for launching the tool, so no process is needed. Only this particular error means
  // that codex is missing.
  auto notFound = [](const Context&, std::string_view,
                     const std::vector<std::string>&) -> Result<std::unique_ptr<RunningTool>> {
    return errCLINotFound();
  };
  EXPECT_EQ(codex(Context::background(), notFound), (Reading{.state = ReadingState::Missing}));
  // An error of another kind must not read as Missing, since that would tell the user that codex
  // is not installed.
  auto broken = [](const Context&, std::string_view,
                   const std::vector<std::string>&) -> Result<std::unique_ptr<RunningTool>> {
    return Error::make("no pipes");
  };
  EXPECT_EQ(codex(Context::background(), broken), (Reading{.state = ReadingState::Error}));
}

// Builds the start function that codex() calls. The lambda holds its own reference to the server,
// but args is a plain pointer, so the caller's vector has to outlive the calls. A null args means
// the command line is not recorded.
StartToolFunction startOf(std::shared_ptr<FakeAppServer> server,
                          std::vector<std::string>* args = nullptr) {
  return [server, args](const Context&, std::string_view tool,
                        const std::vector<std::string>& a) -> Result<std::unique_ptr<RunningTool>> {
    if (args) {
      *args = a;
      // The tool name arrives separately from its arguments; putting it first lets a test compare
      // the whole command line as one list.
      args->insert(args->begin(), std::string(tool));
    }
    return server->start();
  };
}

TEST(Codex, RunsTheAppServerAndEndsItBeforeReturning) {
  auto server = serverWith(healthy());
  std::vector<std::string> args;
  Reading r = codex(Context::background(), startOf(server, &args));
  EXPECT_EQ(args, (std::vector<std::string>{"codex", "app-server", "--listen", "stdio://"}));
  EXPECT_EQ(r.state, ReadingState::Ready);
  // Checked right after the return, so codex() may not leave a running server behind.
  EXPECT_TRUE(server->ended());
  EXPECT_FALSE(server->terminated());  // it ended by itself once its input closed
}

TEST(Codex, TerminatesAServerThatKeepsRunningAfterItsInputCloses) {
  auto server = serverWith(healthy());
  // Makes the server ignore the closing of its input, which leaves termination as the way to stop
  // it. The reading was complete by then, so it stays Ready.
  server->endsWhenInputCloses = false;
  EXPECT_EQ(codex(Context::background(), startOf(server)).state, ReadingState::Ready);
  EXPECT_TRUE(server->terminated());
}

TEST(Codex, TheDeadlineClosesTheOutputAndTheReadingIsAnError) {
  auto silent = serverWith({});  // never answers
  // Without this the server could end by itself once its input closes, and ended() would say less
  // about what the deadline achieves.
  silent->endsWhenInputCloses = false;
  Reading r = codex(Context::background().withTimeout(200ms), startOf(silent));
  EXPECT_EQ(r, (Reading{.state = ReadingState::Error}));
  // Closing the reader is what releases a read that is blocked on a silent server; the context's
  // deadline alone would not wake it.
  EXPECT_TRUE(silent->readerClosed());
  EXPECT_TRUE(silent->ended());

  // A deadline that ends the wait for the rate limits is a check that failed too.
  auto noLimits = serverWith({{"initialize", kInitialized}, {"account/read", kChatGPT}});
  EXPECT_EQ(codex(Context::background().withTimeout(200ms), startOf(noLimits)).state,
            ReadingState::Error);

  // Cancelled before the call. Even a server with healthy replies must then give Error, so the
  // context counts from the start and not only while a read is waiting.
  Context ended = Context::background().withCancel();
  ended.cancel();
  auto server = serverWith(healthy());
  EXPECT_EQ(codex(ended, startOf(server)).state, ReadingState::Error);
}

}  // namespace
}  // namespace pelloquin
