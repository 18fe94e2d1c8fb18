#pragma once
// A small blocking HTTP client for tests: sends raw request text to a port on
// 127.0.0.1 and reads one response with Beast's parser.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pelloquin::test_support {

struct RawResponse {
  int status = 0;                              // 0: no response (connection closed or timed out)
  std::map<std::string, std::string> headers;  // lower-case names; repeated ones joined with ", "
  std::string body;
};

RawResponse sendRaw(unsigned short port, const std::string& request, bool headRequest = false,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A held-open connection, for tests of streaming, idle and slow clients.
class RawConnection {
 public:
  explicit RawConnection(unsigned short port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const;
  bool send(const std::string& bytes);
  // Reads whatever arrives within `timeout`; empty on timeout; nullopt once
  // the server has closed the connection.
  std::optional<std::string> receive(std::chrono::milliseconds timeout);
  // True if the server closes the connection within `timeout`.
  bool closedWithin(std::chrono::milliseconds timeout);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelloquin::test_support
