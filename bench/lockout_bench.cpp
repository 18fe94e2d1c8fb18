// Whether key-less clients can lock the user out (not a test): N clients each
// connect with a small receive buffer, pipeline requests for "/styles.css" (which
// needs no session key) and never read, so their answers stall in the
// server's writes; meanwhile a new client with the session key asks for
// "/api/tools" every 200 ms, on a connection of its own, and the time to its
// answer is recorded. Two rounds: with that client asking from the first of
// them on, and with it asking only once the server has reached all of them
// (so that every connection can be held by a stalled one). Prints the times
// of each round and when each slow or unanswered one started. Drives the
// program named by PELLOQUIN_LAUNCH, like the end-to-end tests.
//
// With "reconnect" as the first argument, a third kind of client instead:
// N key-less clients that connect and reset at once, again and again, for a
// while (each reset may come before the server accepted it), with the client
// with the key asking meanwhile and then, without a pause, until answered
// once they have stopped.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/many_clients.h"
#include "e2e/launched_program.h"

using namespace std::chrono_literals;
using pelloquin::test_support::DashboardAddress;
using pelloquin::test_support::LaunchedProgram;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kProbeTimeout = 10s;

sockaddr_in serverAddress(const DashboardAddress& address) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(address.port);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return server;
}

// A client with the key: milliseconds to the status line of a 200 answer, or
// -1 for no answer (closed, refused or timed out).
double probe(const DashboardAddress& address) {
  std::string request = "GET /api/tools HTTP/1.1\r\nHost: " + address.host +
                        "\r\nX-Pelloquin-Session: " + address.key + "\r\nConnection: close\r\n\r\n";
  sockaddr_in server = serverAddress(address);
  auto start = Clock::now();
  int s = socket(AF_INET, SOCK_STREAM, 0);
  timeval timeout{.tv_sec = std::chrono::seconds(kProbeTimeout).count(), .tv_usec = 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char head[16] = {};
  bool connected = connect(s, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
  bool sent = connected && send(s, request.data(), request.size(), MSG_NOSIGNAL) > 0;
  bool answered = sent && recv(s, head, sizeof head - 1, MSG_WAITALL) > 12 &&
                  std::string(head).starts_with("HTTP/1.1 200");
  close(s);
  if (!answered) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const char* phase, std::vector<double> times) {
  std::size_t unanswered = std::count(times.begin(), times.end(), -1.0);
  std::erase(times, -1.0);
  std::sort(times.begin(), times.end());
  std::size_t over2s = std::count_if(times.begin(), times.end(), [](double t) { return t > 2000; });
  auto at = [&](double q) {
    return times.empty() ? 0.0 : times[std::min(times.size() - 1, std::size_t(q * times.size()))];
  };
  std::printf(
      "%s: %zu probes, %zu unanswered, %zu answered after more than 2 s; "
      "median %.1f ms, 99th percentile %.1f ms, slowest %.1f ms\n",
      phase, times.size() + unanswered, unanswered, over2s, at(0.5), at(0.99),
      times.empty() ? 0.0 : times.back());
}

int stalledClient(const sockaddr_in& server, const std::string& pipelined) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  int small = 4096;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  if (connect(s, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0)
    send(s, pipelined.data(), pipelined.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return s;
}

// The key-less clients, connected one after another as fast as they can.
std::vector<int> flood(const sockaddr_in& server, const std::string& pipelined, int clients) {
  std::vector<int> sockets;
  for (int i = 0; i < clients; ++i) {
    int s = stalledClient(server, pipelined);
    if (s < 0) {
      std::fprintf(stderr, "out of sockets after %d clients\n", i);
      break;
    }
    sockets.push_back(s);
  }
  return sockets;
}

// Waits (30 s at most) until the server has reached every one of them: it
// has answers waiting unread, or the server has closed it.
void waitUntilReached(const std::vector<int>& sockets) {
  auto deadline = Clock::now() + 30s;
  auto reached = [](int s) {
    int unread = 0;
    char c;
    return (ioctl(s, FIONREAD, &unread) == 0 && unread > 0) ||
           recv(s, &c, 1, MSG_PEEK | MSG_DONTWAIT) >= 0 || errno != EAGAIN;
  };
  while (Clock::now() < deadline && !std::ranges::all_of(sockets, reached))
    std::this_thread::sleep_for(50ms);
}

void closeAll(std::vector<int>& sockets) {
  for (int s : sockets) close(s);
  sockets.clear();
}

// A client with the key every 200 ms, from the start until the end of a round.
class Prober {
 public:
  explicit Prober(const DashboardAddress& address) : address_(address), start_(Clock::now()) {
    thread_ = std::thread([this] { run(); });
  }
  ~Prober() {
    done_ = true;
    thread_.join();
  }
  std::vector<double> times() {
    std::lock_guard lock(mutex_);
    return times_;
  }
  std::vector<std::string> slow() {
    std::lock_guard lock(mutex_);
    return slow_;
  }

 private:
  void run() {
    while (!done_) {
      auto next = Clock::now() + 200ms;
      double at = std::chrono::duration<double>(Clock::now() - start_).count();
      double t = probe(address_);
      std::lock_guard lock(mutex_);
      times_.push_back(t);
      if (t < 0 || t > 2000) {
        slow_.push_back((t < 0 ? std::string("no answer") : std::to_string(int(t)) + " ms") +
                        " at " + std::to_string(at).substr(0, 5) + " s");
      }
      std::this_thread::sleep_until(next);
    }
  }

  const DashboardAddress& address_;
  Clock::time_point start_;
  std::atomic<bool> done_ = false;
  std::mutex mutex_;
  std::vector<double> times_;  // -1: no answer
  std::vector<std::string> slow_;
  std::thread thread_;
};

void reportRound(const char* round, Prober& prober) {
  report(round, prober.times());
  for (const std::string& slow : prober.slow()) std::printf("  slow: %s\n", slow.c_str());
}

// Connects and resets (a zero linger) until `stop`; returns the connections made.
long reconnectUntil(const sockaddr_in& server, const std::atomic<bool>& stop) {
  long made = 0;
  while (!stop) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) continue;
    linger reset{.l_onoff = 1, .l_linger = 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    if (connect(s, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) ++made;
    close(s);
  }
  return made;
}

int reconnectRound(const DashboardAddress& address, int clients, int seconds) {
  sockaddr_in server = serverAddress(address);
  std::printf("%d key-less clients connecting and resetting at once, for %d s\n", clients, seconds);
  std::atomic<bool> stop = false;
  std::atomic<long> made = 0;
  std::vector<std::thread> reconnecting;
  {
    Prober prober(address);
    for (int i = 0; i < clients; ++i)
      reconnecting.emplace_back([&] { made += reconnectUntil(server, stop); });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (std::thread& client : reconnecting) client.join();
    reportRound("a new client with the key, while they reconnect", prober);
  }
  std::printf("%ld connections made (%.0f a second)\n", made.load(),
              static_cast<double>(made.load()) / seconds);
  auto stopped = Clock::now();
  while (probe(address) < 0 && Clock::now() - stopped < 300s) {
  }
  std::printf("the client with the key answered %.2f s after they stopped\n",
              std::chrono::duration<double>(Clock::now() - stopped).count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "reconnect") {
    LaunchedProgram program({"--no-browser"});
    auto address = pelloquin::bench::dashboardAddressOf(program);
    if (!address) return 1;
    return reconnectRound(*address, argc > 2 ? std::atoi(argv[2]) : 200,
                          argc > 3 ? std::atoi(argv[3]) : 30);
  }
  int clients = argc > 1 ? std::atoi(argv[1]) : 5000;
  int holdSeconds = argc > 2 ? std::atoi(argv[2]) : 20;
  // More answers than the system buffers of one connection take, so that
  // every one of them stalls in a write.
  int requests = argc > 3 ? std::atoi(argv[3]) : 256;
  pelloquin::bench::raiseOpenFileLimit();
  LaunchedProgram program({"--no-browser"});
  auto address = pelloquin::bench::dashboardAddressOf(program);
  if (!address) return 1;
  std::string pipelined;
  for (int i = 0; i < requests; ++i)
    pipelined += "GET /styles.css HTTP/1.1\r\nHost: " + address->host + "\r\n\r\n";
  sockaddr_in server = serverAddress(*address);
  std::printf("%d key-less clients pipelining %d requests each and never reading\n", clients,
              requests);

  std::vector<int> sockets;
  {
    Prober prober(*address);
    auto start = Clock::now();
    sockets = flood(server, pipelined, clients);
    std::printf("connected in %.1f s\n",
                std::chrono::duration<double>(Clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::seconds(holdSeconds));
    closeAll(sockets);
    reportRound("a new client with the key, from the first of them on", prober);
  }
  std::this_thread::sleep_for(2s);  // the server closes what they left
  // Again, with no client of the key among them while they connect: every
  // connection can then be taken by one that has stalled.
  sockets = flood(server, pipelined, clients);
  auto start = Clock::now();
  waitUntilReached(sockets);
  std::printf("all reached by the server in %.1f s\n",
              std::chrono::duration<double>(Clock::now() - start).count());
  {
    Prober prober(*address);
    std::this_thread::sleep_for(std::chrono::seconds(holdSeconds));
    reportRound("a new client with the key, once all of them are connected", prober);
  }
  closeAll(sockets);
  return 0;
}
