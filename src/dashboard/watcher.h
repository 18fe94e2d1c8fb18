#pragma once
// The watcher: keeps every registered tool's reading current without a page,
// on the calm schedule of `WatchPlan`, and turns every read that ends (its
// own or a page's, through the known readings' listener) into the crossings
// of `CrossingMemory`. It reads through the dashboard, so a tool never runs
// twice at once; it reads one tool at a time on a thread of its own, and only
// while active (headless mode: while a page is present).
//
// Threads: the watcher's thread, and any thread that records a read, tells
// it something or asks for a refresh. Its plan and memory sit behind one
// mutex that is never held while a tool runs or `told` runs; `told` is
// called on one thread at a time.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dashboard/crossings.h"
#include "dashboard/envelope.h"
#include "dashboard/watch_plan.h"
#include "platform/context.h"
#include "platform/unix_clock.h"
#include "readings/reading.h"

namespace pelloquin {

struct WatcherOptions {
  std::vector<std::string> tools;  // the tool ids to watch, in order
  // Reads the tool now, blocking, within `ctx`; none when a read of it is
  // running already. Its view reaches `known` through the known readings.
  std::function<std::optional<View>(const std::string& tool, const Context& ctx)> read;
  UnixClock clock = unixNow;
  // How long one second of `clock` lasts; shorter for a clock that runs fast.
  std::chrono::milliseconds second{1000};
  WatchTimes times = {};
  // After what is known changed, with the crossings that made (often none),
  // and again every `retellEvery` seconds so texts that count down stay true.
  std::function<void(const std::vector<Crossing>& crossings)> told;
  std::int64_t retellEvery = 60;
  bool active = true;  // whether it reads before `setActive` says otherwise
};

class Watcher {
 public:
  explicit Watcher(WatcherOptions options);
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;
  ~Watcher();  // stops, cutting short the read in progress

  void start();
  void stop();

  // Every read that ended, kept or not: the known readings' listener.
  void known(std::string_view tool, const View& view);
  // The tool's own report changed (Claude's snapshot was replaced).
  void reportChanged(std::string_view tool);
  // Reads every tool at once.
  void refresh();
  void setActive(bool active);

 private:
  void run();
  void tell(const std::vector<Crossing>& crossings);

  WatcherOptions options_;
  Context stopped_ = Context::background().withCancel();

  std::mutex mutex_;
  std::condition_variable wake_;
  WatchPlan plan_;
  CrossingMemory memory_;
  bool active_;
  bool poked_ = false;
  bool stopping_ = false;

  std::mutex tellMutex_;
  std::thread thread_;
};

}  // namespace pelloquin
