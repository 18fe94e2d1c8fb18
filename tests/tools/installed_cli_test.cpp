/*
 * Checks how installedWindowsCLI finds the claude and agy programs on a simulated Windows PC,
 * along with the helpers that gather its search places. A FakeSystemQueries value holds the
 * registry path values, known folders and planted files that a lookup is asked about.
 * registeredCLIDirectories turns the path values into folders, npmModuleRoots derives npm module
 * roots from them, and claudeNPM searches a list of such roots. Order is tested by planting
 * several candidates at once and expecting the earliest place to win, so files have to be planted
 * before the lookup they should affect.
 */
#include "tools/installed_cli.h"

#include <gtest/gtest.h>

#include "support/fake_system_queries.h"
#include "support/sample_pc.h"
#include "tools/cli_error.h"

namespace pelloquin {
namespace {

using test_support::FakeSystemQueries;
using Strings = std::vector<std::string>;

using test_support::annsPC;
constexpr const char* kProfile = test_support::kAnnsProfile;
using test_support::kAnnsLocal;
using test_support::kAnnsRoaming;
using test_support::kProgramFiles;
using test_support::kProgramFilesX86;

// Folds success and failure into one string, so a failed lookup shows its message in the EXPECT_EQ
// output instead of being dereferenced.
std::string programOf(const Result<ToolLocation>& location) {
  return location ? location->program : "error: " + location.error().message();
}

// The user value is expandable, so %USERPROFILE%\bin becomes C:\Users\Ann\bin; the machine value
// is plain text, so its %USERPROFILE%\machine stays literal and drops out. Relative, empty and
// network entries are left out too. C:/Shared/./bin/ is cleaned to C:\Shared\bin, and the
// machine's c:\shared\bin then counts as a duplicate despite its different case.
TEST(RegisteredCLIDirectories, ReadsBothPathValuesUserFirstAndLeavesOutWhatMustNotRun) {
  FakeSystemQueries system = annsPC();
  // Quotes protect a semicolon, so "C:\semi;colon" has to come out as one folder, and the spaces
  // around a quoted entry are trimmed.
  system.setPath(RegistryRoot::CurrentUser, RegistryValueType::ExpandableText,
                 "  \"C:\\Quoted Tools\"  ;%USERPROFILE%\\bin;C:/Shared/./bin/;relative\\bin;;"
                 "c:\\W\xC3\x96RK;C:\\APPS\\pelloquin\\;C:"
                 "\\Users\\Ann\\AppData\\Local\\Microsoft\\WindowsApps;"
                 "\\\\server\\share\\bin;\"C:\\semi;colon\";%NOT_SET%\\bin");
  system.setPath(
      RegistryRoot::LocalMachine, RegistryValueType::Text,
      "C:\\Windows\\System32;c:\\shared\\bin;%USERPROFILE%\\machine;C:\\Program Files\\nodejs\\");
  // Compared in order: the four user folders stand before the two machine folders, and a duplicate
  // keeps the place and spelling of its first occurrence.
  EXPECT_EQ(registeredCLIDirectories(system),
            (Strings{"C:\\Quoted Tools", "C:\\Users\\Ann\\bin", "C:\\Shared\\bin", "C:\\semi;colon",
                     "C:\\Windows\\System32", "C:\\Program Files\\nodejs"}));
}

// C:\Machine is expected in all four cases: trouble with the user value must not end the reading
// of the machine value.
TEST(RegisteredCLIDirectories, PassesOverValuesItCannotUse) {
  struct Case {
    const char* what;
    RegistryValueType userType;
    bool expansionFails;
    Strings expected;
  } cases[] = {
      {"a plain user value is not expanded", RegistryValueType::Text, false, {"C:\\Machine"}},
      {"a failed expansion drops the whole user value",
       RegistryValueType::ExpandableText,
       true,
       {"C:\\Machine"}},
      {"a value that is not text is skipped", RegistryValueType::Other, false, {"C:\\Machine"}},
      {"an expandable value is expanded",
       RegistryValueType::ExpandableText,
       false,
       {"C:\\Users\\Ann\\bin", "C:\\Machine"}},
  };
  for (const Case& c : cases) {
    FakeSystemQueries system = annsPC();
    system.expansionFails = c.expansionFails;
    // Unexpanded, this text starts with a percent sign and is no absolute path, so
    // C:\Users\Ann\bin can come back just when the type calls for expansion and the expansion
    // succeeds.
    system.setPath(RegistryRoot::CurrentUser, c.userType, "%USERPROFILE%\\bin");
    system.setPath(RegistryRoot::LocalMachine, RegistryValueType::Text, "C:\\Machine");
    EXPECT_EQ(registeredCLIDirectories(system), c.expected) << c.what;
  }

  FakeSystemQueries bare = annsPC();
  // With no path value set here, the answer is an empty list.
  EXPECT_TRUE(registeredCLIDirectories(bare).empty());
}

// Plants every candidate from `from` on and expects that one to win, for each
// `from` in turn: this checks the whole order, one step at a time.
void expectOrder(const char* tool, const Strings& candidates, FakeSystemQueries system) {
  // With three candidates the rounds plant 0-1-2, then 1-2, then 2 alone, so a swapped pair or a
  // place that is not searched makes a round fail.
  for (std::size_t from = 0; from < candidates.size(); ++from) {
    // A fresh copy for each round keeps the higher-ranking files of earlier rounds from winning
    // again.
    FakeSystemQueries planted = system;
    for (std::size_t i = from; i < candidates.size(); ++i) planted.addFile(candidates[i]);
    EXPECT_EQ(programOf(installedWindowsCLI(planted, tool)), candidates[from])
        << tool << " step " << from;
  }
  // No candidate was planted in `system` itself, so this shows that the wins above did not come
  // from the base set-up.
  EXPECT_TRUE(installedWindowsCLI(system, tool).error().is(errCLINotFound()));
}

// Fixed places come first, then npm packages, then the path folders themselves. So the npm package
// under C:\MachineBin beats C:\UserBin\claude.exe, although the user value comes before the
// machine value within each group.
TEST(InstalledWindowsCLI, TriesClaudesPlacesInOrder) {
  FakeSystemQueries system = annsPC();
  system.setPath(RegistryRoot::CurrentUser, RegistryValueType::Text, "C:\\UserBin");
  system.setPath(RegistryRoot::LocalMachine, RegistryValueType::Text, "C:\\MachineBin");
  const std::string npmPackage =
      std::string(kAnnsRoaming) + "\\npm\\node_modules\\@anthropic-ai\\claude-code";
  // Within the roaming npm root the package's own bin comes first, then four x64 layouts (beside
  // the package and nested in it, each with and without bin), then arm64, of which the first and
  // last layouts are sampled.
  expectOrder(
      "claude",
      {
          std::string(kProfile) + "\\.local\\bin\\claude.exe",
          std::string(kAnnsLocal) + "\\Microsoft\\WinGet\\Links\\claude.exe",
          std::string(kProgramFiles) + "\\WinGet\\Links\\claude.exe",
          npmPackage + "\\bin\\claude.exe",
          std::string(kAnnsRoaming) +
              "\\npm\\node_modules\\@anthropic-ai\\claude-code-win32-x64\\claude.exe",
          std::string(kAnnsRoaming) +
              "\\npm\\node_modules\\@anthropic-ai\\claude-code-win32-x64\\bin\\claude.exe",
          npmPackage + "\\node_modules\\@anthropic-ai\\claude-code-win32-x64\\claude.exe",
          npmPackage + "\\node_modules\\@anthropic-ai\\claude-code-win32-x64\\bin\\claude.exe",
          std::string(kAnnsRoaming) +
              "\\npm\\node_modules\\@anthropic-ai\\claude-code-win32-arm64\\claude.exe",
          npmPackage + "\\node_modules\\@anthropic-ai\\claude-code-win32-arm64\\bin\\claude.exe",
          std::string(kProgramFiles) +
              "\\nodejs\\node_modules\\@anthropic-ai\\claude-code\\bin\\claude.exe",
          "C:\\UserBin\\node_modules\\@anthropic-ai\\claude-code-win32-x64\\claude.exe",
          "C:\\MachineBin\\node_modules\\@anthropic-ai\\claude-code\\bin\\claude.exe",
          "C:\\UserBin\\claude.exe",
          "C:\\MachineBin\\claude.exe",
      },
      system);
}

// For agy there is one fixed place, followed by the path folders, user before machine.
TEST(InstalledWindowsCLI, TriesAntigravitysPlacesInOrderAndNothingElse) {
  FakeSystemQueries system = annsPC();
  system.setPath(RegistryRoot::CurrentUser, RegistryValueType::Text, "C:\\UserBin");
  system.setPath(RegistryRoot::LocalMachine, RegistryValueType::Text, "C:\\MachineBin");
  expectOrder("agy",
              {std::string(kAnnsLocal) + "\\agy\\bin\\agy.exe", "C:\\UserBin\\agy.exe",
               "C:\\MachineBin\\agy.exe"},
              system);

  // Claude's places hold nothing for agy.
  system.addFile(std::string(kProfile) + "\\.local\\bin\\agy.exe");
  system.addFile(std::string(kAnnsRoaming) +
                 "\\npm\\node_modules\\@anthropic-ai\\claude-code\\bin\\agy.exe");
  // expectOrder worked on its own copy, so the two files just added are the sole agy.exe files
  // here, and both have to be ignored.
  EXPECT_TRUE(installedWindowsCLI(system, "agy").error().is(errCLINotFound()));
}

// When claude exists just as cli.js, the result names node.exe as the program and carries the
// script as its one leading argument. Callers must put that argument before their own.
TEST(InstalledWindowsCLI, RunsClaudesScriptWithTheFirstNodeFound) {
  const std::string script =
      std::string(kAnnsRoaming) + "\\npm\\node_modules\\@anthropic-ai\\claude-code\\cli.js";
  const Strings nodes = {
      std::string(kProgramFiles) + "\\nodejs\\node.exe",
      std::string(kProgramFilesX86) + "\\nodejs\\node.exe",
      std::string(kAnnsLocal) + "\\Programs\\nodejs\\node.exe",
      "C:\\UserBin\\node.exe",
      "C:\\MachineBin\\node.exe",
  };
  for (std::size_t from = 0; from < nodes.size(); ++from) {
    FakeSystemQueries system = annsPC();
    system.setPath(RegistryRoot::CurrentUser, RegistryValueType::Text, "C:\\UserBin");
    system.setPath(RegistryRoot::LocalMachine, RegistryValueType::Text, "C:\\MachineBin");
    // The script is present in each round and claude.exe in none, so the rounds differ in their
    // node.exe files alone. Round 3 has the UserBin and MachineBin copies and must choose UserBin.
    system.addFile(script);
    for (std::size_t i = from; i < nodes.size(); ++i) system.addFile(nodes[i]);
    Result<ToolLocation> found = installedWindowsCLI(system, "claude");
    // Ends the test on a failed lookup, because the next lines dereference the result.
    ASSERT_TRUE(found) << from;
    EXPECT_EQ(found->program, nodes[from]);
    EXPECT_EQ(found->leadingArguments, Strings{script});
  }
}

// A cli.js without any node.exe cannot be started, so it must not end the search: later npm roots
// and then the path folders still get their turn.
TEST(InstalledWindowsCLI, SkipsAScriptWithoutNodeAndGoesOnToLaterRootsAndFolders) {
  FakeSystemQueries system = annsPC();
  system.setPath(RegistryRoot::CurrentUser, RegistryValueType::Text, "C:\\UserBin");
  system.addFile(std::string(kAnnsRoaming) +
                 "\\npm\\node_modules\\@anthropic-ai\\claude-code\\cli.js");
  system.addFile("C:\\UserBin\\claude.cmd");  // a batch shim is never used
  EXPECT_TRUE(installedWindowsCLI(system, "claude").error().is(errCLINotFound()));

  // Separate copies let the later npm root and the path folder each be tested as the one usable
  // place.
  FakeSystemQueries laterRoot = system;
  const std::string machineClaude =
      std::string(kProgramFiles) +
      "\\nodejs\\node_modules\\@anthropic-ai\\claude-code\\bin\\claude.exe";
  laterRoot.addFile(machineClaude);
  EXPECT_EQ(programOf(installedWindowsCLI(laterRoot, "claude")), machineClaude);

  FakeSystemQueries folderOnly = system;
  folderOnly.addFile("C:\\UserBin\\claude.exe");
  EXPECT_EQ(programOf(installedWindowsCLI(folderOnly, "claude")), "C:\\UserBin\\claude.exe");
}

// The search finishes one root before it turns to the next, and tries architectures within a root.
// Swapping those two loops would change which installation runs.
TEST(ClaudeNPM, PrefersX64WithinARootAndAnEarlierRootOverArchitecture) {
  FakeSystemQueries system = annsPC();
  const Strings roots = {"C:\\First\\node_modules", "C:\\Second\\node_modules"};
  system.addFile("C:\\First\\node_modules\\@anthropic-ai\\claude-code-win32-arm64\\claude.exe");
  system.addFile("C:\\Second\\node_modules\\@anthropic-ai\\claude-code-win32-x64\\claude.exe");
  EXPECT_EQ(claudeNPM(system, roots).program,
            "C:\\First\\node_modules\\@anthropic-ai\\claude-code-win32-arm64\\claude.exe");

  // This is the last of the x64 layouts, yet it must beat the first arm64 layout in the same root.
  system.addFile(
      "C:\\First\\node_modules\\@anthropic-ai\\claude-code\\node_modules\\@anthropic-ai\\claude-"
      "code-win32-x64\\bin\\claude.exe");
  EXPECT_EQ(claudeNPM(system, roots).program,
            "C:\\First\\node_modules\\@anthropic-ai\\claude-code\\node_modules\\@anthropic-"
            "ai\\claude-code-win32-x64\\bin\\claude.exe");

  // An empty or relative root is passed over, and an empty program is how claudeNPM reports that
  // it found nothing.
  EXPECT_TRUE(claudeNPM(system, {"", "relative\\node_modules"}).program.empty());
}

// npm without install scripts leaves the package's own bin\claude.exe as a
// small text stub; the real program sits in the platform package beside it.
TEST(ClaudeNPM, PassesOverTheTextStubToThePlatformPackage) {
  FakeSystemQueries system = annsPC();
  const std::string modules = std::string(kAnnsRoaming) + "\\npm\\node_modules\\@anthropic-ai";
  // The file exists at a place that ranks first in this root, so a search that checked for
  // existence alone would return it. Its text content is what has to rule it out.
  system.addFile(modules + "\\claude-code\\bin\\claude.exe",
                 "echo \"claude-code was installed without its install script\"\n");
  EXPECT_TRUE(installedWindowsCLI(system, "claude").error().is(errCLINotFound()));
  system.addFile(modules + "\\claude-code-win32-x64\\claude.exe");
  EXPECT_EQ(programOf(installedWindowsCLI(system, "claude")),
            modules + "\\claude-code-win32-x64\\claude.exe");
}

// The first two entries have fixed meanings by position: the roaming npm root, then the Node
// folder in Program Files. An unknown folder leaves an empty string there instead of shifting the
// path roots forward, and claudeNPM skips such empty entries.
TEST(NpmModuleRoots, KeepsBothFixedRootsEvenWithoutTheirFolders) {
  FakeSystemQueries system;
  system.setPath(RegistryRoot::CurrentUser, RegistryValueType::Text, "C:\\UserBin;C:\\Other\\");
  EXPECT_EQ(npmModuleRoots(system),
            (Strings{"", "", "C:\\UserBin\\node_modules", "C:\\Other\\node_modules"}));

  // Replaces the whole folder map, so both fixed slots change while the path values stay.
  system.folders = {{KnownFolder::RoamingAppData, "relative\\Roaming"},
                    {KnownFolder::ProgramFilesX64, kProgramFiles}};
  EXPECT_EQ(npmModuleRoots(system)[0], "");  // a folder that is not absolute counts as missing
  EXPECT_EQ(npmModuleRoots(system)[1], "C:\\Program Files\\nodejs\\node_modules");
}

// Names are matched exactly, with no case folding and no removal of .exe. Both real programs are
// planted, so a looser match would find one of them.
TEST(InstalledWindowsCLI, FindsNothingForOtherNamesWithoutSearching) {
  for (const char* name : {"codex", "Claude", "CLAUDE", "antigravity", "agy.exe", ""}) {
    FakeSystemQueries system = annsPC();
    system.addFile(std::string(kProfile) + "\\.local\\bin\\claude.exe");
    system.addFile(std::string(kAnnsLocal) + "\\agy\\bin\\agy.exe");
    EXPECT_TRUE(installedWindowsCLI(system, name).error().is(errCLINotFound())) << name;
    // A refused name must not cost a single system query, so the name check has to come before any
    // path or folder is read.
    EXPECT_EQ(system.questions, 0) << name;
  }
}

}  // namespace
}  // namespace pelloquin
