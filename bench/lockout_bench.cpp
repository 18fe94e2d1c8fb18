// Whether key-less clients can lock the user out (not a test): N clients each
// connect with a small receive buffer, pipeline requests for "/app.js" (which
// needs no session key) and never read, so their answers stall in the
// server's writes; meanwhile a new client with the session key asks for
// "/api/tools" every 200 ms, on a connection of its own, and the time to its
// answer is recorded. Prints those times while the clients connect and while
// they hold their connections. Drives the program named by PELLOQUIN_LAUNCH,
// like the end-to-end tests.
// Usage: lockout_bench [clients] [seconds to hold them]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
using pelloquin::testing::DashboardAddress;
using pelloquin::testing::LaunchedProgram;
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
  if (!answered) {
    std::fprintf(stderr, "probe: %s\n",
                 !connected ? "not connected"
                 : !sent    ? "not sent"
                 : head[0]  ? head
                            : "closed or timed out");
    return -1;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Probes {
  std::mutex mutex;
  std::vector<double> times;      // -1: no answer
  std::vector<std::string> slow;  // when each slow or unanswered probe started
};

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

}  // namespace

int main(int argc, char** argv) {
  int clients = argc > 1 ? std::atoi(argv[1]) : 5000;
  int holdSeconds = argc > 2 ? std::atoi(argv[2]) : 20;
  pelloquin::bench::raiseOpenFileLimit();
  LaunchedProgram program({"--no-browser"});
  auto address = pelloquin::bench::dashboardAddressOf(program);
  if (!address) return 1;

  Probes probes;
  std::atomic<Clock::time_point> floodStart = Clock::now();
  std::atomic<bool> done = false;
  std::thread prober([&] {
    while (!done) {
      auto next = Clock::now() + 200ms;
      double t = probe(*address);
      {
        std::lock_guard lock(probes.mutex);
        probes.times.push_back(t);
        if (t < 0 || t > 2000) {
          double at = std::chrono::duration<double>(next - 200ms - floodStart.load()).count();
          probes.slow.push_back(
              (t < 0 ? std::string("no answer") : std::to_string(int(t)) + " ms") + " at " +
              std::to_string(at).substr(0, 5) + " s");
        }
      }
      std::this_thread::sleep_until(next);
    }
  });
  auto taken = [&] {
    std::lock_guard lock(probes.mutex);
    return std::exchange(probes.times, {});
  };

  std::string pipelined;
  for (int i = 0; i < 64; ++i)
    pipelined += "GET /app.js HTTP/1.1\r\nHost: " + address->host + "\r\n\r\n";
  sockaddr_in server = serverAddress(*address);
  std::vector<int> sockets;
  auto start = Clock::now();
  floodStart = start;
  for (int i = 0; i < clients; ++i) {
    int s = stalledClient(server, pipelined);
    if (s < 0) {
      std::fprintf(stderr, "out of sockets after %d clients\n", i);
      break;
    }
    sockets.push_back(s);
  }
  double connecting = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> whileConnecting = taken();
  std::this_thread::sleep_for(std::chrono::seconds(holdSeconds));
  std::vector<double> whileHolding = taken();
  done = true;
  prober.join();
  for (int s : sockets) close(s);

  std::printf(
      "%zu key-less clients pipelining 64 requests each and never reading, connected in %.1f s\n",
      sockets.size(), connecting);
  report("a new client with the key, while they connect", whileConnecting);
  report("a new client with the key, while they hold on", whileHolding);
  for (const std::string& slow : probes.slow)
    std::printf("  slow: %s after the first client\n", slow.c_str());
  return 0;
}
