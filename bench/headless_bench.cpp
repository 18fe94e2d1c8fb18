// Figures for headless mode (not a test): the time from launch to the address
// on standard output over repeated launches, and the resident memory of one
// headless process idle and with 200 open presence streams. Drives the
// program named by PELLOQUIN_LAUNCH, like the end-to-end tests.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/launched_program.h"
#include "support/raw_http.h"

using namespace std::chrono_literals;
using pelloquin::test_support::LaunchedProgram;
using pelloquin::test_support::parseAddress;
using pelloquin::test_support::RawConnection;
using pelloquin::test_support::residentKiB;

int main(int argc, char** argv) {
  int launches = argc > 1 ? std::atoi(argv[1]) : 20;
  std::vector<double> ms;
  for (int i = 0; i < launches; ++i) {
    auto start = std::chrono::steady_clock::now();
    LaunchedProgram program({"--no-browser"});
    auto line = program.readLine(30s);
    auto elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!line || !parseAddress(*line)) {
      std::fprintf(stderr, "launch %d printed no address\n", i);
      return 1;
    }
    ms.push_back(elapsed);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("launch to address (ms, %d launches): min %.2f  median %.2f  max %.2f\n", launches,
              ms.front(), ms[ms.size() / 2], ms.back());

  LaunchedProgram program({"--no-browser"});
  auto address = parseAddress(program.readLine(30s).value_or(""));
  if (!address) return 1;
  std::this_thread::sleep_for(500ms);
  std::printf("resident memory idle: %ld KiB\n", residentKiB(program.pid()));
  std::vector<std::unique_ptr<RawConnection>> streams;
  std::string request = "GET /api/presence HTTP/1.1\r\nHost: " + address->host +
                        "\r\nX-Pelloquin-Session: " + address->key + "\r\n\r\n";
  for (int i = 0; i < 200; ++i) {
    streams.push_back(std::make_unique<RawConnection>(address->port));
    streams.back()->send(request);
  }
  for (auto& s : streams) s->receive(2s);
  std::this_thread::sleep_for(500ms);
  std::printf("resident memory with 200 presence streams: %ld KiB\n", residentKiB(program.pid()));
  std::printf("address for load tests: %s",
              ("http://" + address->host + "/#" + address->key + "\n").c_str());
  return 0;
}
