// The cost of one findTool("claude") search against the fake system: the
// search's own work (path building, cleaning, Path parsing) without the cost
// of real system calls. Build with the native-release preset and run
// build/native-release/bench/tool_search_bench.
#include <cstdio>

#include "search_timing.h"
#include "support/fake_system_queries.h"
#include "tools/tool_search.h"

using namespace pelloquin;

int main() {
  test_support::FakeSystemQueries system;
  system.folders = {{KnownFolder::Profile, "C:\\Users\\Ann"},
                    {KnownFolder::LocalAppData, "C:\\Users\\Ann\\AppData\\Local"},
                    {KnownFolder::RoamingAppData, "C:\\Users\\Ann\\AppData\\Roaming"},
                    {KnownFolder::ProgramFilesX64, "C:\\Program Files"},
                    {KnownFolder::ProgramFilesX86, "C:\\Program Files (x86)"}};
  system.current = "C:\\Users\\Ann";
  system.executable = "C:\\Program Files\\Pelloquin";
  system.environment = {{"USERPROFILE", "C:\\Users\\Ann"},
                        {"LOCALAPPDATA", "C:\\Users\\Ann\\AppData\\Local"}};
  // Path values of a well-used developer PC: 12 user and 20 machine folders.
  std::string user =
      "%USERPROFILE%\\.cargo\\bin;%LOCALAPPDATA%\\Microsoft\\WindowsApps;C:\\Users\\Ann\\go\\bin";
  for (int i = 0; i < 9; ++i)
    user += ";%LOCALAPPDATA%\\Programs\\Tool" + std::to_string(i) + "\\bin";
  std::string machine =
      "C:\\Windows\\system32;C:\\Windows;C:\\Windows\\System32\\Wbem;C:\\Program Files\\nodejs\\";
  for (int i = 0; i < 16; ++i)
    machine += ";\"C:\\Program Files\\Vendor " + std::to_string(i) + "\\bin\"";
  system.setPath(RegistryRoot::CurrentUser, RegistryValueType::ExpandableText, user);
  system.setPath(RegistryRoot::LocalMachine, RegistryValueType::ExpandableText, machine);

  bench::timeSearch("fake, claude not installed (every candidate)", 5000,
                    [&] { return findTool("claude", system).ok(); });
  system.questions = 0;
  (void)findTool("claude", system);
  std::printf("  questions asked by one search: %d\n", system.questions);

  system.addFile(
      "C:\\Users\\Ann\\AppData\\Roaming\\npm\\node_modules\\@anthropic-ai\\claude-code\\cli.js");
  system.addFile("C:\\Program Files\\nodejs\\node.exe");
  bench::timeSearch("fake, claude as npm cli.js with node.exe", 5000,
                    [&] { return findTool("claude", system).ok(); });
  system.addFile("C:\\Users\\Ann\\.local\\bin\\claude.exe");
  bench::timeSearch("fake, claude in .local\\bin (first place)", 5000,
                    [&] { return findTool("claude", system).ok(); });
  return 0;
}
