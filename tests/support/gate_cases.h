#pragma once
// Requests the gate must refuse or accept, shared by the in-process handler
// tests and the end-to-end tests against the real program. `{host}` and
// `{key}` are filled in per server, and `{program}` in a body with the
// "program" member of the server's "/api/tools" answer.
#include <string>
#include <vector>

namespace pelloquin::test_support {

struct GateCase {
  const char* name;
  std::string request;  // raw HTTP/1.1 request text with {host} and {key} placeholders
  int status;
  std::string body;  // expected body, exactly, once {program} is filled in
};

inline std::vector<GateCase> gateCases() {
  const std::string key = "X-Pelloquin-Session: {key}\r\n";
  return {
      {"RootIsServed", "GET / HTTP/1.1\r\nHost: {host}\r\n\r\n", 200, ""},
      {"IndexWithQueryIsServed", "GET /index.html?x=1 HTTP/1.1\r\nHost: {host}\r\n\r\n", 200, ""},
      {"ToolsWithKeyAnswer", "GET /api/tools HTTP/1.1\r\nHost: {host}\r\n" + key + "\r\n", 200,
       "{\"antigravity\":false,\"claude\":false,\"codex\":false{program}}\n"},
      {"OwnOriginAndSameOriginFetchPass",
       "GET /api/tools HTTP/1.1\r\nHost: {host}\r\nOrigin: http://{host}\r\nSec-Fetch-Site: "
       "same-origin\r\n" +
           key + "\r\n",
       200, "{\"antigravity\":false,\"claude\":false,\"codex\":false{program}}\n"},
      {"SecFetchSiteNonePasses", "GET / HTTP/1.1\r\nHost: {host}\r\nSec-Fetch-Site: none\r\n\r\n",
       200, ""},
      {"LocalhostHostIsRefused", "GET / HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n", 403,
       "Not available\n"},
      {"HostWithoutPortIsRefused", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 403,
       "Not available\n"},
      {"HostWithTrailingDotIsRefused", "GET / HTTP/1.1\r\nHost: 127.0.0.1.:{port}\r\n\r\n", 403,
       "Not available\n"},
      {"Ipv6LoopbackHostIsRefused", "GET / HTTP/1.1\r\nHost: [::1]:{port}\r\n\r\n", 403,
       "Not available\n"},
      {"TwoHostHeadersAreRefused", "GET / HTTP/1.1\r\nHost: {host}\r\nHost: {host}\r\n\r\n", 403,
       "Not available\n"},
      {"AbsoluteTargetNamingAnotherHostIsRefused",
       "GET http://evil.test/ HTTP/1.1\r\nHost: {host}\r\n\r\n", 403, "Not available\n"},
      {"NullOriginIsRefused", "GET / HTTP/1.1\r\nHost: {host}\r\nOrigin: null\r\n\r\n", 403,
       "Not available\n"},
      {"ForeignOriginIsRefused",
       "GET /api/tools HTTP/1.1\r\nHost: {host}\r\nOrigin: http://evil.test\r\n" + key + "\r\n",
       403, "Not available\n"},
      {"HeadIsRefused", "HEAD / HTTP/1.1\r\nHost: {host}\r\n\r\n", 403, ""},
      {"PostIsRefused",
       "POST /api/tools HTTP/1.1\r\nHost: {host}\r\n" + key + "Content-Length: 0\r\n\r\n", 403,
       "Not available\n"},
      {"OptionsIsRefused", "OPTIONS /api/tools HTTP/1.1\r\nHost: {host}\r\n\r\n", 403,
       "Not available\n"},
      {"CrossSiteFetchIsRefused",
       "GET /api/tools HTTP/1.1\r\nHost: {host}\r\nSec-Fetch-Site: cross-site\r\n" + key + "\r\n",
       403, "Not available\n"},
      {"SameSiteFetchIsRefused",
       "GET / HTTP/1.1\r\nHost: {host}\r\nSec-Fetch-Site: same-site\r\n\r\n", 403,
       "Not available\n"},
      {"KeyOneByteOffIsRefused",
       "GET /api/tools HTTP/1.1\r\nHost: {host}\r\nX-Pelloquin-Session: {keyOffByOne}\r\n\r\n", 403,
       "Reopen Pelloquin\n"},
      {"KeyOfWrongLengthIsRefused",
       "GET /api/tools HTTP/1.1\r\nHost: {host}\r\nX-Pelloquin-Session: {key}A\r\n\r\n", 403,
       "Reopen Pelloquin\n"},
      {"MissingKeyIsRefused", "GET /api/tools HTTP/1.1\r\nHost: {host}\r\n\r\n", 403,
       "Reopen Pelloquin\n"},
      {"KeyInQueryIsRefused",
       "GET /api/tools?X-Pelloquin-Session={key} HTTP/1.1\r\nHost: {host}\r\n\r\n", 403,
       "Reopen Pelloquin\n"},
      {"UnknownStaticPathIs404", "GET /web/main.js HTTP/1.1\r\nHost: {host}\r\n\r\n", 404,
       "404 page not found\n"},
      {"CapitalisedStaticPathIs404", "GET /Main.js HTTP/1.1\r\nHost: {host}\r\n\r\n", 404,
       "404 page not found\n"},
      {"UsageWithoutToolIs404", "GET /api/usage/ HTTP/1.1\r\nHost: {host}\r\n" + key + "\r\n", 404,
       "404 page not found\n"},
      {"CapitalisedToolIs404", "GET /api/usage/Codex HTTP/1.1\r\nHost: {host}\r\n" + key + "\r\n",
       404, "404 page not found\n"},
      {"ToolFollowedBySlashIs404",
       "GET /api/usage/codex/x HTTP/1.1\r\nHost: {host}\r\n" + key + "\r\n", 404,
       "404 page not found\n"},
      {"UnknownApiPathIs404", "GET /api/other HTTP/1.1\r\nHost: {host}\r\n" + key + "\r\n", 404,
       "404 page not found\n"},
  };
}

// Replaces {host}, {port}, {key} and {keyOffByOne} in a case's request.
inline std::string fillGateRequest(std::string text, const std::string& host,
                                   const std::string& key) {
  std::string port = host.substr(host.find(':') + 1);
  std::string offByOne = key;
  offByOne.back() = offByOne.back() == 'A' ? 'B' : 'A';
  auto replace = [&](const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  };
  replace("{keyOffByOne}", offByOne);
  replace("{key}", key);
  replace("{host}", host);
  replace("{port}", port);
  return text;
}

// Replaces {program} in a case's body with `programMember`: empty, or
// `,"program":` and the path as a JSON string.
inline std::string fillGateBody(std::string body, const std::string& programMember) {
  if (std::size_t at = body.find("{program}"); at != std::string::npos)
    body.replace(at, 9, programMember);
  return body;
}

}  // namespace pelloquin::test_support
