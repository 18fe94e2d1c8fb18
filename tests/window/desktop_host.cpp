// Runs the window with a desktop feed that a test drives: desktop_host
// ADDRESS, then one command a line on standard input, each published from
// this reading thread as the watcher would from its own:
//   glance PERCENT|- normal|low|reached USED_SHARE TOOLTIP...
//   notice normal|low|reached TOOL TITLE|TEXT
// Each use of the menu's Refresh writes "refresh" on standard output.
// Leaves the error box with openWindow's error, if any, as window_host does.
#include <windows.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/utf.h"
#include "window/desktop_feed.h"
#include "window/open_window.h"

namespace {

using pelloquin::DesktopLevel;

DesktopLevel levelOf(const std::string& word) {
  if (word == "low") return DesktopLevel::Low;
  if (word == "reached") return DesktopLevel::Reached;
  return DesktopLevel::Normal;
}

void play(const std::string& line, pelloquin::DesktopFeed& feed) {
  std::istringstream in(line);
  std::string kind, first, second, rest;
  in >> kind >> first >> second;
  std::getline(in >> std::ws, rest);
  if (kind == "glance") {
    pelloquin::DesktopGlance glance;
    if (first != "-") glance.percentLeft = std::stoi(first);
    glance.level = levelOf(second);
    std::istringstream tail(rest);
    tail >> glance.usedShare;
    std::getline(tail >> std::ws, glance.tooltip);
    feed.publish(glance);
  } else if (kind == "notice") {
    const std::size_t bar = rest.find('|');
    feed.notify({.title = rest.substr(0, bar),
                 .text = bar == std::string::npos ? "" : rest.substr(bar + 1),
                 .toolId = second,
                 .level = levelOf(first)});
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  auto feed = std::make_shared<pelloquin::DesktopFeed>();
  feed->refresh = [] {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "refresh\n", 8, &written, nullptr);
  };
  // Detached: it may be blocked reading when the window has closed.
  std::thread([feed] {
    std::string pending;
    char buffer[512];
    for (;;) {
      pelloquin::Result<std::size_t> read = pelloquin::readStandardInput(buffer);
      if (!read || *read == 0) return;
      pending.append(buffer, *read);
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        play(pending.substr(0, end), *feed);
        pending.erase(0, end + 1);
      }
    }
  }).detach();
  pelloquin::Error error = pelloquin::openWindow(pelloquin::narrow(argv[1]), feed);
  if (error) pelloquin::showErrorBox(error.message());
  return 0;
}
