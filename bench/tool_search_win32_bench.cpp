// The cost of one findTool("claude") search against the real system, under
// Wine or on Windows: known folders, both registry Path values and every file
// check. Without arguments it times the prefix as it is. With --plant it
// first writes Path values and an npm install of Claude Code (cli.js and
// node.exe) into the current user's profile and registry: use it only in a
// throwaway Wine prefix, for example
//   source scripts/wine-session.sh; pelloquin_wine_session
//   wine build/windows/bench/tool_search_win32_bench.exe --plant
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/utf.h"
#include "platform/win32/windows_system.h"
#include "search_timing.h"
#include "tools/run_cli.h"
#include "tools/tool_search.h"

using namespace pelloquin;

namespace {

void plantFile(const std::string& path) {
  std::filesystem::path file(widen(path));
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "MZ";
}

void setPath(HKEY root, const wchar_t* key, const std::string& text) {
  std::wstring data = widen(text);
  RegSetKeyValueW(root, key, L"Path", REG_EXPAND_SZ, data.c_str(),
                  static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const win32::WindowsSystem system;
  bench::timeSearch("real, as the prefix is", 300, [] { return findTool("claude").ok(); });
  if (argc < 2 || std::wstring(argv[1]) != L"--plant") return 0;

  std::string user = "%USERPROFILE%\\.cargo\\bin;%LOCALAPPDATA%\\Microsoft\\WindowsApps";
  for (int i = 0; i < 10; ++i)
    user += ";%LOCALAPPDATA%\\Programs\\Tool" + std::to_string(i) + "\\bin";
  std::string machine = "C:\\windows\\system32;C:\\windows;C:\\windows\\system32\\wbem";
  for (int i = 0; i < 17; ++i)
    machine += ";\"C:\\Program Files\\Vendor " + std::to_string(i) + "\\bin\"";
  setPath(HKEY_CURRENT_USER, L"Environment", user);
  setPath(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
          machine);
  bench::timeSearch("real, 29 Path folders, claude not installed", 300,
                    [] { return findTool("claude").ok(); });

  const std::string roaming = knownDirectory(system, KnownFolder::RoamingAppData);
  const std::string programFiles = knownDirectory(system, KnownFolder::ProgramFilesX64);
  plantFile(roaming + "\\npm\\node_modules\\@anthropic-ai\\claude-code\\cli.js");
  plantFile(programFiles + "\\nodejs\\node.exe");
  bench::timeSearch("real, claude as npm cli.js with node.exe", 300,
                    [] { return findTool("claude").ok(); });
  plantFile(knownDirectory(system, KnownFolder::Profile) + "\\.local\\bin\\claude.exe");
  bench::timeSearch("real, claude in .local\\bin (first place)", 300,
                    [] { return findTool("claude").ok(); });
  return 0;
}
