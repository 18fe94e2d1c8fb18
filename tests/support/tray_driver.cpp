// The notification-area stand-in (tray_stand_in.h) as a program of its own,
// for tests driven from Linux: start it before the program under test, in
// the same Wine prefix. It writes "ready" once its window is there, then one
// line per Shell_NotifyIconW call of any process, fields separated by tabs:
//   call MESSAGE PROCESS OWNER ID FLAGS CALLBACK INFOFLAGS TIP INFOTITLE INFO
// (OWNER in hex; in the texts a tab, line feed or backslash is written as
// \t, \n or \\). It reads commands on standard input, one a line, and
// answers each with one line:
//   post OWNER MESSAGE WPARAM LPARAM   "posted 1" or "posted 0"; MESSAGE is a
//                                      number or the name of a registered message
//   show OWNER COMMAND                 ShowWindow; "shown"
//   iconic OWNER                       "iconic 1" or "iconic 0"
// It ends when its standard input does.
#include <windows.h>

#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/utf.h"
#include "tray_stand_in.h"

namespace {

using pelloquin::test_support::TrayCall;
using pelloquin::test_support::TrayStandIn;

std::mutex writing;

void writeLine(const std::string& line) {
  std::lock_guard lock(writing);
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

std::string escaped(const std::wstring& text) {
  std::string out;
  for (char c : pelloquin::narrow(text)) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string lineOf(const TrayCall& call) {
  std::ostringstream line;
  line << "call\t" << call.message << '\t' << call.process << '\t' << std::hex
       << reinterpret_cast<UINT_PTR>(call.owner) << std::dec << '\t' << call.id << '\t'
       << call.flags << '\t' << call.callbackMessage << '\t' << call.infoFlags << '\t'
       << escaped(call.tip) << '\t' << escaped(call.infoTitle) << '\t' << escaped(call.info);
  return line.str();
}

HWND windowOf(const std::string& hex) {
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoull(hex, nullptr, 16)));
}

UINT messageOf(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos)
    return static_cast<UINT>(std::stoul(word));
  return RegisterWindowMessageW(pelloquin::widen(word).c_str());
}

std::string answer(const std::string& command) {
  std::istringstream in(command);
  std::string verb, owner;
  in >> verb >> owner;
  if (verb == "post") {
    std::string message;
    unsigned long long wParam = 0, lParam = 0;
    in >> message >> wParam >> lParam;
    BOOL posted = PostMessageW(windowOf(owner), messageOf(message), static_cast<WPARAM>(wParam),
                               static_cast<LPARAM>(lParam));
    return posted ? "posted 1" : "posted 0";
  }
  if (verb == "show") {
    int how = SW_SHOW;
    in >> how;
    ShowWindow(windowOf(owner), how);
    return "shown";
  }
  if (verb == "iconic") return IsIconic(windowOf(owner)) ? "iconic 1" : "iconic 0";
  return "unknown " + verb;
}

}  // namespace

int wmain() {
  TrayStandIn tray;
  if (!tray.ready()) return 1;
  writeLine("ready");
  // Detached: it waits on the stand-in until the process ends.
  std::thread([&tray] {
    for (std::size_t seen = 0;;) {
      for (const TrayCall& call : tray.since(seen, 1000)) {
        writeLine(lineOf(call));
        ++seen;
      }
    }
  }).detach();
  std::string pending;
  char buffer[512];
  DWORD read = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) &&
         read > 0) {
    pending.append(buffer, read);
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      writeLine(answer(pending.substr(0, end)));
      pending.erase(0, end + 1);
    }
  }
  ExitProcess(0);  // the reading thread never returns
}
