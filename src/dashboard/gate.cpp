#include "dashboard/gate.h"

namespace pelloquin {
namespace {

// Splits an origin-form target ("/path?query") or an absolute-form one naming
// this very host ("http://host/path?query"); any other form is refused.
std::optional<RequestPath> splitTarget(std::string_view target, std::string_view host) {
  constexpr std::string_view scheme = "http://";
  if (target.starts_with(scheme)) {
    std::string_view rest = target.substr(scheme.size());
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (authority != host || slash == std::string_view::npos) return std::nullopt;
    target = rest.substr(slash);
  }
  if (!target.starts_with('/')) return std::nullopt;
  std::size_t question = target.find('?');
  RequestPath out;
  out.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) out.query = std::string(target.substr(question + 1));
  std::size_t hash = out.path.find('#');
  if (hash != std::string::npos) return std::nullopt;
  return out;
}

}  // namespace

std::optional<RequestPath> passGate(const HttpRequest& request, std::string_view host) {
  // Host: exactly one, byte for byte this server's own (so "localhost:port",
  // a missing port or a trailing dot are all refused: DNS rebinding).
  auto hosts = request.values("Host");
  if (hosts.size() != 1 || hosts[0] != host) return std::nullopt;

  std::string ownOrigin = "http://" + std::string(host);
  for (std::string_view origin : request.values("Origin")) {
    if (!origin.empty() && origin != ownOrigin) return std::nullopt;
  }
  if (request.method != "GET") return std::nullopt;
  for (std::string_view site : request.values("Sec-Fetch-Site")) {
    if (!site.empty() && site != "same-origin" && site != "none") return std::nullopt;
  }
  return splitTarget(request.target, host);
}

bool sessionKeyMatches(std::string_view sent, std::string_view key) {
  if (sent.size() != key.size()) return false;
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    difference = difference | static_cast<unsigned char>(sent[i] ^ key[i]);
  }
  return difference == 0;
}

}  // namespace pelloquin
