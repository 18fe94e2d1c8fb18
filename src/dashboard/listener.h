#pragma once
// The server's listening socket on 127.0.0.1 and its connection limit. Any
// local program can connect, so what one client holds stays bounded: at most
// `connectionLimit` connections are open, and a new one past the limit evicts
// a connection that waits on its client: the one whose answer has waited
// longest for the client to take it, else the one that has waited longest
// for a request. With none waiting, the new one is closed at once. Pending
// connections are accepted in batches, so that a burst of them does not keep
// a new client queued behind the answers being written. A failed accept is
// skipped and the next one issued at once; only when the system is out of
// descriptors or buffers does the listener wait a moment before trying again.
#include <boost/asio/ip/tcp.hpp>
#include <string>

#include "dashboard/server_state.h"
#include "platform/error.h"

namespace pelloquin {

class Listener {
 public:
  explicit Listener(ServerState& state) : state_(state), acceptor_(state.ioc) {}

  // Opens the listener on a port chosen by the system.
  Error open();
  // "127.0.0.1:<port>"
  std::string hostText() const;
  // Accepts connections until closed; on the I/O thread.
  void accept();
  void close();

 private:
  void onAccept(const boost::system::error_code& ec, tcp::socket socket);
  void acceptWaiting();
  void admit(tcp::socket socket);
  // Makes room for one more connection; false when no open one is waiting.
  bool roomForAnother();

  ServerState& state_;
  tcp::acceptor acceptor_;
};

}  // namespace pelloquin
