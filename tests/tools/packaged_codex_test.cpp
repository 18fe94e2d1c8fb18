/*
 * Checks how the Codex program is found in its Windows app package, and which places are tried
 * after that. packagedCodex asks the package store for names and install folders, and turns to the
 * package list in the registry when the store gives nothing usable. bundledOrInstalledCodex puts
 * the packaged program first, then a stand-alone tool, then the npm script run by Node. The tests
 * build a PC with storeWith, then plant, remove or spoil single pieces of it and watch which path
 * comes back.
 */
#include "tools/packaged_codex.h"

#include <gtest/gtest.h>

#include "support/fake_system_queries.h"
#include "support/sample_pc.h"
#include "tools/cli_error.h"

namespace pelloquin {
namespace {

using test_support::FakeSystemQueries;
using Strings = std::vector<std::string>;

using test_support::kAnnsLocal;
using test_support::kAnnsRoaming;
constexpr const char* kWindowsApps = "C:\\Program Files\\WindowsApps";
constexpr const char* kRepository =
    "Software\\Classes\\Local "
    "Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\Repository\\Packages";

// The versions are picked so that order and acceptance show. 1.2.10 is newer than 1.2.9 as numbers
// but sorts before it as text, and the x86 package has the highest version of all yet must be
// refused for its architecture.
const std::string kOld = "OpenAI.Codex_1.2.9.0_x64__2p2nqsd0c76g0";
const std::string kNew = "OpenAI.Codex_1.2.10.0_x64__2p2nqsd0c76g0";
const std::string kNewArm = "OpenAI.Codex_1.2.10.0_arm64__2p2nqsd0c76g0";
const std::string kX86 = "OpenAI.Codex_9.0.0.0_x86__2p2nqsd0c76g0";

// Builds the expected program path from the full package name without changing its case.
std::string codexIn(const std::string& fullName) {
  return std::string(kWindowsApps) + "\\" + fullName + "\\app\\resources\\codex.exe";
}

// A PC whose package store lists `names` and installs each in WindowsApps.
FakeSystemQueries storeWith(const Strings& names) {
  FakeSystemQueries system;
  system.folders = {{KnownFolder::LocalAppData, kAnnsLocal},
                    {KnownFolder::RoamingAppData, kAnnsRoaming},
                    {KnownFolder::ProgramFilesX64, test_support::kProgramFiles},
                    {KnownFolder::ProgramFilesX86, test_support::kProgramFilesX86}};
  system.familyPackages = names;
  // Creates an empty map, which differs from having none: with a map, an unlisted name gets an
  // error answer, while a reset map plays a PC without the path function.
  system.packageRoots.emplace();
  for (const std::string& name : names)
    (*system.packageRoots)[name] = std::string(kWindowsApps) + "\\" + name;
  return system;
}

// The store lists old, x86, new, so neither the first nor the last accepted name may win by
// position alone. Removing the winner's file then shows that a package without its program is
// passed over for the next older one.
TEST(PackagedCodex, TriesTheNewestAcceptedPackageFirstThenOlderOnes) {
  FakeSystemQueries system = storeWith({kOld, kX86, kNew});
  for (const std::string& name : {kOld, kX86, kNew}) system.addFile(codexIn(name));
  EXPECT_EQ(packagedCodex(system), codexIn(kNew));
  system.removeFile(codexIn(kNew));
  EXPECT_EQ(packagedCodex(system), codexIn(kOld));
  system.removeFile(codexIn(kOld));
  EXPECT_EQ(packagedCodex(system), "");  // the x86 package is never used
}

// Both listings have equal versions, so the sort must be stable and architecture must not break
// the tie. Trying both orders rules out a fixed preference for x64 or arm64.
TEST(PackagedCodex, KeepsTheStoresOrderForTheSameVersionOnAnyArchitecture) {
  for (const Strings& listed : {Strings{kNewArm, kNew}, Strings{kNew, kNewArm}}) {
    FakeSystemQueries system = storeWith(listed);
    for (const std::string& name : listed) system.addFile(codexIn(name));
    EXPECT_EQ(packagedCodex(system), codexIn(listed.front()));
  }
}

// Each case spoils one store answer, after which the registry list has to be used. The program of
// kNew stays on disk throughout, so a result of 1.2.8 shows that the newer store package was
// really given up.
TEST(PackagedCodex, SearchesTheRepositoryWhenTheStoreGivesNothingUsable) {
  struct Case {
    const char* what;
    void (*spoil)(FakeSystemQueries&);
  } cases[] = {
      {"no package-store function", [](FakeSystemQueries& s) { s.familyPackages.reset(); }},
      {"65 packages reported", [](FakeSystemQueries& s) { s.claimedCount = 65; }},
      {"no package reported", [](FakeSystemQueries& s) { s.claimedCount = 0; }},
      {"size query answers success", [](FakeSystemQueries& s) { s.sizeQueryStatus = 0; }},
      {"no path function", [](FakeSystemQueries& s) { s.packageRoots.reset(); }},
      {"install folder is relative",
       [](FakeSystemQueries& s) { (*s.packageRoots)[kNew] = "WindowsApps\\x"; }},
      {"install folder path too long",
       [](FakeSystemQueries& s) { (*s.packageRoots)[kNew] = "C:\\" + std::string(32770, 'a'); }},
  };
  // The capitals also show that package names are accepted whatever their case.
  const std::string repositoryName =
      "OPENAI.CODEX_1.2.8.0_X64__2P2NQSD0C76G0";  // path keeps the case
  for (const Case& c : cases) {
    FakeSystemQueries system = storeWith({kNew});
    system.addFile(codexIn(kNew));
    system.subkeys[{RegistryRoot::CurrentUser, kRepository}] = {repositoryName};
    system.addFile(codexIn(repositoryName));
    // Has to run after the set-up above, since several cases overwrite entries that storeWith
    // made.
    c.spoil(system);
    EXPECT_EQ(packagedCodex(system), codexIn(repositoryName)) << c.what;
  }
}

// Sixty-four is the largest count accepted here; the case above with 65 is refused as a whole. The
// names come back in the store's own order, as sorting by version belongs to a later step.
TEST(RegisteredChatGPT, ReadsUpToSixtyFourNamesAndSkipsPointersOutsideTheBuffer) {
  Strings many;
  for (int i = 0; i < 64; ++i)
    many.push_back("OpenAI.Codex_1.0.0." + std::to_string(i) + "_x64__2p2nqsd0c76g0");
  EXPECT_EQ(registeredCodexPackages(storeWith(many)), many);

  FakeSystemQueries stray = storeWith({kOld, kNew});
  stray.pointOutsideBuffer = true;
  // One bad pointer costs its own entry and no more: kOld is dropped and kNew after it is still
  // read.
  EXPECT_EQ(registeredCodexPackages(stray), Strings{kNew});
}

// Slashes, a "." part and a trailing separator in the store's answer are normalised, so that later
// path joins start from one form.
TEST(AppPackageRoot, CleansTheStoresAnswer) {
  FakeSystemQueries system = storeWith({kNew});
  (*system.packageRoots)[kNew] = "C:/Program Files/WindowsApps/./" + kNew + "/";
  EXPECT_EQ(appPackageRoot(system, kNew), std::string(kWindowsApps) + "\\" + kNew);
  EXPECT_EQ(appPackageRoot(system, kOld), "");  // not installed: the store answers an error
}

TEST(RepositoryPackagedCodex, UsesOnlyAcceptedNamesNewestFirst) {
  FakeSystemQueries system = storeWith({});
  // Takes the store function away, so the names can come from the registry alone.
  system.familyPackages.reset();
  system.subkeys[{RegistryRoot::CurrentUser, kRepository}] = {
      kX86, kOld, "Microsoft.Something_1.0.0.0_x64__abc", kNew};
  for (const std::string& name : {kX86, kOld, kNew}) system.addFile(codexIn(name));
  EXPECT_EQ(repositoryPackagedCodex(system), codexIn(kNew));
  system.removeFile(codexIn(kNew));
  EXPECT_EQ(repositoryPackagedCodex(system), codexIn(kOld));
  system.removeFile(codexIn(kOld));
  EXPECT_EQ(repositoryPackagedCodex(system), "");

  // Without the Program Files folder a careless join would give \WindowsApps\..., which has no
  // drive. The file is planted at just that path to show that the search stops instead of using
  // it.
  system.folders.erase(KnownFolder::ProgramFilesX64);
  system.addFile("\\WindowsApps\\" + kNew + "\\app\\resources\\codex.exe");
  EXPECT_EQ(repositoryPackagedCodex(system), "");
}

// Each step pairs a planted file with the program and leading arguments it should lead to. Native
// programs take no leading argument, while a found node.exe gets codex.js as its first one.
TEST(BundledOrInstalledCodex, TriesThePackageThenTheStandAloneToolThenNpmWithAFixedNode) {
  const std::string script =
      std::string(kAnnsRoaming) + "\\npm\\node_modules\\@openai\\codex\\bin\\codex.js";
  struct Step {
    std::string file;
    std::string program;
    Strings leading;
  };
  const std::vector<Step> steps = {
      {codexIn(kNew), codexIn(kNew), {}},
      {std::string(kAnnsLocal) + "\\Programs\\OpenAI\\Codex\\bin\\codex.exe",
       std::string(kAnnsLocal) + "\\Programs\\OpenAI\\Codex\\bin\\codex.exe",
       {}},
      {"C:\\Program Files\\nodejs\\node.exe", "C:\\Program Files\\nodejs\\node.exe", {script}},
      {"C:\\Program Files (x86)\\nodejs\\node.exe",
       "C:\\Program Files (x86)\\nodejs\\node.exe",
       {script}},
      {std::string(kAnnsLocal) + "\\Programs\\nodejs\\node.exe",
       std::string(kAnnsLocal) + "\\Programs\\nodejs\\node.exe",
       {script}},
  };
  for (std::size_t from = 0; from < steps.size(); ++from) {
    FakeSystemQueries system = storeWith({kNew});
    // The script is there from the first round on, so the two native programs must beat it even
    // when Node is present as well.
    system.addFile(script);
    for (std::size_t i = from; i < steps.size(); ++i) system.addFile(steps[i].file);
    Result<ToolLocation> found = bundledOrInstalledCodex(system);
    ASSERT_TRUE(found) << from;
    EXPECT_EQ(found->program, steps[from].program);
    EXPECT_EQ(found->leadingArguments, steps[from].leading);
  }
}

// Unlike the claude lookup, this one takes neither codex.exe nor node.exe from path folders. The
// npm script is in place, but without a Node in a fixed folder it stays unusable and the answer is
// not found.
TEST(BundledOrInstalledCodex, NeverLooksInThePathValues) {
  FakeSystemQueries system = storeWith({});
  system.addFile(std::string(kAnnsRoaming) + "\\npm\\node_modules\\@openai\\codex\\bin\\codex.js");
  system.setPath(RegistryRoot::CurrentUser, RegistryValueType::Text, "C:\\NodeHere;C:\\CodexHere");
  system.addFile("C:\\NodeHere\\node.exe");
  system.addFile("C:\\CodexHere\\codex.exe");
  EXPECT_TRUE(bundledOrInstalledCodex(system).error().is(errCLINotFound()));
}

}  // namespace
}  // namespace pelloquin
