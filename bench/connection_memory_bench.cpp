// Resident memory of a headless server under clients that never read (not a
// test): each of N clients connects, pipelines requests for "/styles.css" (which
// needs no session key) and never reads an answer, so every answer it gets
// stays queued. Prints the server's resident memory idle and then with the
// clients connected, after it has settled. Drives the program named by
// PELLOQUIN_LAUNCH, like the end-to-end tests.
// Usage: connection_memory_bench [clients] [requests per client]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/many_clients.h"
#include "e2e/launched_program.h"

using namespace std::chrono_literals;
using pelloquin::test_support::LaunchedProgram;
using pelloquin::test_support::residentKiB;

namespace {

// Samples until two readings a second apart differ by under 1%, at most 30 s.
long settledResidentKiB(pid_t pid) {
  long last = residentKiB(pid);
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(1s);
    long now = residentKiB(pid);
    if (now >= 0 && last >= 0 && std::labs(now - last) * 100 < last) return now;
    last = now;
  }
  return last;
}

}  // namespace

int main(int argc, char** argv) {
  int clients = argc > 1 ? std::atoi(argv[1]) : 5000;
  int requests = argc > 2 ? std::atoi(argv[2]) : 64;
  pelloquin::bench::raiseOpenFileLimit();
  LaunchedProgram program({"--no-browser"});
  auto address = pelloquin::bench::dashboardAddressOf(program);
  if (!address) return 1;
  std::printf("resident memory idle: %ld KiB\n", settledResidentKiB(program.pid()));

  std::string pipelined;
  for (int i = 0; i < requests; ++i)
    pipelined += "GET /styles.css HTTP/1.1\r\nHost: " + address->host + "\r\n\r\n";
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(address->port);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<int> sockets;
  int refused = 0;
  for (int i = 0; i < clients; ++i) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) {
      std::fprintf(stderr, "out of sockets after %d clients\n", i);
      break;
    }
    // A small receive buffer, so answers pile up on the server's side.
    int small = 4096;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    if (connect(s, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 ||
        send(s, pipelined.data(), pipelined.size(), MSG_NOSIGNAL) < 0) {
      ++refused;
    }
    sockets.push_back(s);
  }
  std::printf(
      "resident memory with %zu clients pipelining %d requests each, never reading "
      "(%d could not send): %ld KiB\n",
      sockets.size(), requests, refused, settledResidentKiB(program.pid()));
  // A new client is still answered.
  auto start = std::chrono::steady_clock::now();
  std::string check = "GET / HTTP/1.1\r\nHost: " + address->host + "\r\nConnection: close\r\n\r\n";
  int s = socket(AF_INET, SOCK_STREAM, 0);
  char head[16] = {};
  bool answered = connect(s, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0 &&
                  send(s, check.data(), check.size(), MSG_NOSIGNAL) > 0 &&
                  recv(s, head, sizeof head - 1, 0) > 0;
  std::printf(
      "a new client: %s in %.1f ms\n", answered ? head : "no answer",
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  close(s);
  for (int socket : sockets) close(socket);
  return 0;
}
