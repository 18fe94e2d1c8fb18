// The searches against the real Windows system under Wine: real registry
// values and real files in the known folders of the prefix. This program
// changes HKCU, HKLM and the profile, so it runs in a prefix of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/utf.h"
#include "platform/win32/windows_system.h"
#include "platform/windows_path.h"
#include "tools/cli_error.h"
#include "tools/installed_cli.h"
#include "tools/run_cli.h"
#include "tools/tool_search.h"

namespace pelloquin {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

constexpr const wchar_t* kUserEnvironment = L"Environment";
constexpr const wchar_t* kMachineEnvironment =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const wchar_t* kRepository =
    L"Software\\Classes\\Local "
    L"Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\Repository\\Packages";

fs::path pathOf(const std::string& utf8) { return fs::path(widen(utf8)); }

// Sets a registry value for the life of the object, then puts back what was there.
class ScopedRegistryValue {
 public:
  ScopedRegistryValue(HKEY root, const wchar_t* key, const wchar_t* name, DWORD type,
                      const std::string& text)
      : root_(root), key_(key), name_(name) {
    DWORD size = 0;
    if (RegGetValueW(root, key, name, RRF_RT_ANY | RRF_NOEXPAND, &oldType_, nullptr, &size) ==
        ERROR_SUCCESS) {
      old_.resize(size);
      had_ = RegGetValueW(root, key, name, RRF_RT_ANY | RRF_NOEXPAND, &oldType_, old_.data(),
                          &size) == ERROR_SUCCESS;
      old_.resize(size);
    }
    std::wstring data = widen(text);
    EXPECT_EQ(RegSetKeyValueW(root, key, name, type, data.c_str(),
                              static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  ScopedRegistryValue(const ScopedRegistryValue&) = delete;
  ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;
  ~ScopedRegistryValue() {
    if (had_) {
      RegSetKeyValueW(root_, key_, name_, oldType_, old_.data(), static_cast<DWORD>(old_.size()));
    } else {
      RegDeleteKeyValueW(root_, key_, name_);
    }
  }

 private:
  HKEY root_;
  const wchar_t* key_;
  const wchar_t* name_;
  DWORD oldType_ = 0;
  std::vector<BYTE> old_;
  bool had_ = false;
};

class RealSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    profile = folder(KnownFolder::Profile);
    local = folder(KnownFolder::LocalAppData);
    roaming = folder(KnownFolder::RoamingAppData);
    programFiles = folder(KnownFolder::ProgramFilesX64);
    programFilesX86 = folder(KnownFolder::ProgramFilesX86);
    scratch = joinWindowsPath(profile, {"pelloquin-search-test"});
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    startDirectory_ = current;
  }

  void TearDown() override {
    SetCurrentDirectoryW(startDirectory_.c_str());
    std::error_code ignored;
    for (auto it = planted_.rbegin(); it != planted_.rend(); ++it)
      fs::remove_all(pathOf(*it), ignored);
    for (const std::wstring& key : keys_) {
      RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
      RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
    }
  }

  std::string folder(KnownFolder id) {
    std::string path = knownDirectory(system, id);
    EXPECT_TRUE(isDriveAbsoluteWindowsPath(path)) << static_cast<int>(id) << ": " << path;
    return path;
  }

  // A small file at `path` (by default a Windows executable's first bytes),
  // its folders made; removed after the test.
  void plant(const std::string& path, const std::string& bytes = "MZ") {
    fs::create_directories(pathOf(path).parent_path());
    std::ofstream(pathOf(path), std::ios::binary) << bytes;
    planted_.push_back(path);
  }
  void plantFolder(const std::string& path) {
    fs::create_directories(pathOf(path));
    planted_.push_back(path);
  }
  void remove(const std::string& path) { fs::remove(pathOf(path)); }
  void addPackageKey(const std::string& fullName) {
    std::wstring key = std::wstring(kRepository) + L"\\" + widen(fullName);
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &created, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(created);
    keys_.push_back(key);
  }

  std::string found(const char* tool) {
    Result<ToolLocation> location = findTool(tool);
    if (!location)
      return location.error().is(errCLINotFound()) ? "not found" : location.error().message();
    std::string text = location->program;
    for (const std::string& argument : location->leadingArguments) text += " + " + argument;
    return text;
  }

  // Checks that each step wins while it is there, then removes its file.
  void expectLadder(const char* tool,
                    const std::vector<std::pair<std::string, std::string>>& steps) {
    for (const auto& [file, answer] : steps) {
      EXPECT_EQ(found(tool), answer) << "with " << file;
      remove(file);
    }
    EXPECT_EQ(found(tool), "not found");
  }

  win32::WindowsSystem system;
  std::string profile, local, roaming, programFiles, programFilesX86, scratch;

 private:
  std::wstring startDirectory_;
  Strings planted_;
  std::vector<std::wstring> keys_;
};

TEST_F(RealSearch, AnswersTheSystemsQuestions) {
  ScopedRegistryValue plain(HKEY_CURRENT_USER, L"Software\\PelloquinTest", L"Plain", REG_SZ,
                            "%USERPROFILE%\\a");
  ScopedRegistryValue expandable(HKEY_CURRENT_USER, L"Software\\PelloquinTest", L"Expand",
                                 REG_EXPAND_SZ, "%USERPROFILE%\\b");
  DWORD number = 7;
  RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\PelloquinTest", L"Number", REG_DWORD, &number,
                  sizeof number);
  for (const wchar_t* subkey : {L"Software\\PelloquinTest\\One", L"Software\\PelloquinTest\\Two"}) {
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, subkey, &created), ERROR_SUCCESS);
    RegCloseKey(created);
  }

  auto value = system.registryValue(RegistryRoot::CurrentUser, "Software\\PelloquinTest", "Plain");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, RegistryValueType::Text);
  EXPECT_EQ(value->text, "%USERPROFILE%\\a");
  value = system.registryValue(RegistryRoot::CurrentUser, "Software\\PelloquinTest", "Expand");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, RegistryValueType::ExpandableText);
  EXPECT_EQ(system.expandEnvironment(value->text), profile + "\\b");
  value = system.registryValue(RegistryRoot::CurrentUser, "Software\\PelloquinTest", "Number");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, RegistryValueType::Number);
  EXPECT_EQ(value->number, 7u);
  EXPECT_FALSE(
      system.registryValue(RegistryRoot::CurrentUser, "Software\\PelloquinTest", "Missing"));
  EXPECT_FALSE(system.registryValue(RegistryRoot::CurrentUser, "Software\\NoSuchKey", "Plain"));
  EXPECT_EQ(system.subkeyNames(RegistryRoot::CurrentUser, "Software\\PelloquinTest"),
            (Strings{"One", "Two"}));
  EXPECT_TRUE(system.subkeyNames(RegistryRoot::CurrentUser, "Software\\NoSuchKey").empty());
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\PelloquinTest");
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\PelloquinTest");

  const std::string file = scratch + "\\Caf\xc3\xa9 tools\\tool.exe";
  plant(file);
  plantFolder(scratch + "\\claude.exe");
  EXPECT_TRUE(system.isRegularFile(file));
  EXPECT_TRUE(system.isRegularFile(lowerAscii(file)));
  EXPECT_FALSE(system.isRegularFile(scratch + "\\claude.exe"));
  EXPECT_FALSE(system.isRegularFile(scratch + "\\missing.exe"));
  EXPECT_FALSE(system.isRegularFile(scratch + "\\NUL"));
  // Wine follows the Unix links that the build made beside this program.
  const std::string links = system.executableFolder() + "\\links";
  ASSERT_TRUE(system.isRegularFile(links + "\\target.exe"));
  EXPECT_TRUE(system.isRegularFile(links + "\\link.exe"));
  EXPECT_FALSE(system.isRegularFile(links + "\\broken.exe"));
  EXPECT_FALSE(system.isRegularFile(links + "\\folder-link.exe"));

  ASSERT_TRUE(SetCurrentDirectoryW(widen(scratch).c_str()));
  EXPECT_EQ(system.currentDirectory(), scratch);
  wchar_t module[MAX_PATH];
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  EXPECT_EQ(system.executableFolder(), narrow(fs::path(module).parent_path().wstring()));
}

TEST_F(RealSearch, ListsRegisteredFoldersUserFirstWithoutTheOnesThatMustNotRun) {
  plantFolder(scratch);
  ASSERT_TRUE(SetCurrentDirectoryW(widen(scratch).c_str()));
  const std::string exeFolder = lowerAscii(system.executableFolder());
  ScopedRegistryValue user(HKEY_CURRENT_USER, kUserEnvironment, L"Path", REG_EXPAND_SZ,
                           " \"C:\\Quoted Tools\"  ;%USERPROFILE%\\bin;C:/Shared/bin/;relative;" +
                               lowerAscii(scratch) + ";" + exeFolder + ";" + local +
                               "\\Microsoft\\WindowsApps;\\\\server\\share\\bin");
  ScopedRegistryValue machine(HKEY_LOCAL_MACHINE, kMachineEnvironment, L"Path", REG_SZ,
                              "%USERPROFILE%\\machine;c:\\shared\\BIN;C:\\MachineBin");
  EXPECT_EQ(registeredCLIDirectories(system),
            (Strings{"C:\\Quoted Tools", profile + "\\bin", "C:\\Shared\\bin", "C:\\MachineBin"}));

  // Nothing in the left-out folders is found through the Path.
  plant(scratch + "\\claude.exe");
  plant(local + "\\Microsoft\\WindowsApps\\claude.exe");
  plant(system.executableFolder() + "\\claude.exe");
  EXPECT_EQ(found("claude"), "not found");

  ScopedRegistryValue plainUser(HKEY_CURRENT_USER, kUserEnvironment, L"Path", REG_SZ,
                                "%USERPROFILE%\\bin;C:\\UserBin");
  EXPECT_EQ(registeredCLIDirectories(system),
            (Strings{"C:\\UserBin", "c:\\shared\\BIN", "C:\\MachineBin"}));
}

TEST_F(RealSearch, FindsClaudeInItsPlacesInOrder) {
  const std::string userBin = scratch + "\\UserBin", machineBin = scratch + "\\MachineBin";
  ScopedRegistryValue user(HKEY_CURRENT_USER, kUserEnvironment, L"Path", REG_EXPAND_SZ, userBin);
  ScopedRegistryValue machine(HKEY_LOCAL_MACHINE, kMachineEnvironment, L"Path", REG_SZ,
                              machineBin + ";" + userBin);
  const std::string npm = roaming + "\\npm\\node_modules\\@anthropic-ai";
  const std::string script = npm + "\\claude-code\\cli.js";
  const std::vector<std::pair<std::string, std::string>> steps = {
      {profile + "\\.local\\bin\\claude.exe", profile + "\\.local\\bin\\claude.exe"},
      {local + "\\Microsoft\\WinGet\\Links\\claude.exe",
       local + "\\Microsoft\\WinGet\\Links\\claude.exe"},
      {programFiles + "\\WinGet\\Links\\claude.exe", programFiles + "\\WinGet\\Links\\claude.exe"},
      {npm + "\\claude-code\\bin\\claude.exe", npm + "\\claude-code\\bin\\claude.exe"},
      {npm + "\\claude-code-win32-x64\\claude.exe", npm + "\\claude-code-win32-x64\\claude.exe"},
      {npm + "\\claude-code-win32-arm64\\bin\\claude.exe",
       npm + "\\claude-code-win32-arm64\\bin\\claude.exe"},
      {programFiles + "\\nodejs\\node.exe", programFiles + "\\nodejs\\node.exe + " + script},
      {programFilesX86 + "\\nodejs\\node.exe", programFilesX86 + "\\nodejs\\node.exe + " + script},
      {local + "\\Programs\\nodejs\\node.exe", local + "\\Programs\\nodejs\\node.exe + " + script},
      {userBin + "\\node.exe", userBin + "\\node.exe + " + script},
      // cli.js is left with no node.exe anywhere: the later roots come next.
      {programFiles + "\\nodejs\\node_modules\\@anthropic-ai\\claude-code\\bin\\claude.exe",
       programFiles + "\\nodejs\\node_modules\\@anthropic-ai\\claude-code\\bin\\claude.exe"},
      {userBin + "\\node_modules\\@anthropic-ai\\claude-code-win32-x64\\bin\\claude.exe",
       userBin + "\\node_modules\\@anthropic-ai\\claude-code-win32-x64\\bin\\claude.exe"},
      {userBin + "\\claude.exe", userBin + "\\claude.exe"},
      {machineBin + "\\claude.exe", machineBin + "\\claude.exe"},
  };
  for (const auto& step : steps) plant(step.first);
  plant(script);
  plant(userBin + "\\claude.cmd");  // a batch shim is never run
  expectLadder("claude", steps);
}

TEST_F(RealSearch, SkipsADirectoryNamedLikeTheTool) {
  plantFolder(profile + "\\.local\\bin\\claude.exe");
  plant(local + "\\Microsoft\\WinGet\\Links\\claude.exe");
  EXPECT_EQ(found("claude"), local + "\\Microsoft\\WinGet\\Links\\claude.exe");
}

TEST_F(RealSearch, ReadsTheStartOfAFileAndPassesOverAnNpmTextStub) {
  const std::string npm = roaming + "\\npm\\node_modules\\@anthropic-ai";
  const std::string stub = npm + "\\claude-code\\bin\\claude.exe";
  plant(stub, "#!/bin/sh\r\necho stub\r\n");
  plantFolder(scratch + "\\folder.exe");
  EXPECT_EQ(system.fileStart(stub, 4), "#!/b");
  EXPECT_EQ(system.fileStart(stub, 100), "#!/bin/sh\r\necho stub\r\n");
  EXPECT_EQ(system.fileStart(scratch + "\\missing.exe", 2), "");
  EXPECT_EQ(system.fileStart(scratch + "\\folder.exe", 2), "");
  EXPECT_EQ(found("claude"), "not found");

  const std::string real = npm + "\\claude-code-win32-x64\\claude.exe";
  plant(real, std::string("MZ\x90\0\x03\0", 6));
  EXPECT_EQ(system.fileStart(real, 2), "MZ");
  EXPECT_EQ(found("claude"), real);
}

TEST_F(RealSearch, FindsAntigravityInItsPlacesInOrder) {
  const std::string userBin = scratch + "\\UserBin", machineBin = scratch + "\\MachineBin";
  ScopedRegistryValue user(HKEY_CURRENT_USER, kUserEnvironment, L"Path", REG_SZ, userBin);
  ScopedRegistryValue machine(HKEY_LOCAL_MACHINE, kMachineEnvironment, L"Path", REG_EXPAND_SZ,
                              machineBin);
  const std::vector<std::pair<std::string, std::string>> steps = {
      {local + "\\agy\\bin\\agy.exe", local + "\\agy\\bin\\agy.exe"},
      {userBin + "\\agy.exe", userBin + "\\agy.exe"},
      {machineBin + "\\agy.exe", machineBin + "\\agy.exe"},
  };
  for (const auto& step : steps) plant(step.first);
  plant(profile + "\\.local\\bin\\agy.exe");  // one of Claude's places
  expectLadder("agy", steps);
}

TEST_F(RealSearch, FindsCodexThroughThePackageRepositoryThenItsOtherPlaces) {
  const std::string newer = "OpenAI.Codex_1.2.10.0_x64__2p2nqsd0c76g0";
  const std::string older = "OPENAI.CODEX_1.2.9.0_X64__2P2NQSD0C76G0";
  const std::string x86 = "OpenAI.Codex_2.0.0.0_x86__2p2nqsd0c76g0";
  auto inPackage = [&](const std::string& name) {
    return programFiles + "\\WindowsApps\\" + name + "\\app\\resources\\codex.exe";
  };
  for (const std::string& name : {older, x86, newer}) {
    addPackageKey(name);
    plant(inPackage(name));
  }
  const std::string script = roaming + "\\npm\\node_modules\\@openai\\codex\\bin\\codex.js";
  const std::string standalone = local + "\\Programs\\OpenAI\\Codex\\bin\\codex.exe";
  plant(standalone);
  plant(script);
  plant(programFilesX86 + "\\nodejs\\node.exe");
  plant(local + "\\Programs\\nodejs\\node.exe");

  // The package store is missing under Wine, so the repository is read.
  const std::vector<std::pair<std::string, std::string>> steps = {
      {inPackage(newer), inPackage(newer)},
      {inPackage(older), inPackage(older)},
      {standalone, standalone},
      {programFilesX86 + "\\nodejs\\node.exe", programFilesX86 + "\\nodejs\\node.exe + " + script},
      {local + "\\Programs\\nodejs\\node.exe", local + "\\Programs\\nodejs\\node.exe + " + script},
  };
  // A node.exe reachable only through the Path does not count for Codex.
  ScopedRegistryValue user(HKEY_CURRENT_USER, kUserEnvironment, L"Path", REG_SZ,
                           scratch + "\\NodeBin");
  plant(scratch + "\\NodeBin\\node.exe");
  expectLadder("codex", steps);
}

}  // namespace
}  // namespace pelloquin
