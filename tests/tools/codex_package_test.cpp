#include "tools/codex_package.h"

#include <gtest/gtest.h>

namespace pelloquin {
namespace {

TEST(CodexPackage, AcceptsOnlyTheFamilysX64AndArm64PackagesWithFourPartVersions) {
  struct Case {
    const char* name;
    std::optional<PackageVersion> version;
  } cases[] = {
      {"OpenAI.Codex_1.2.10.0_x64__2p2nqsd0c76g0", PackageVersion{1, 2, 10, 0}},
      {"OPENAI.CODEX_26.1.0.0_ARM64__2P2NQSD0C76G0", PackageVersion{26, 1, 0, 0}},
      {"OpenAI.Codex_007.0.65535.0_x64__2p2nqsd0c76g0", PackageVersion{7, 0, 65535, 0}},
      {"OpenAI.Codex_1.2.3.4_x86__2p2nqsd0c76g0", std::nullopt},
      {"OpenAI.Codex_1.2.3.4_neutral__2p2nqsd0c76g0", std::nullopt},
      {"OpenAI.Codex_1.2.3.4_x64_en-us_2p2nqsd0c76g0", std::nullopt},  // resource id set
      {"OpenAI.Codex_1.2.3_x64__2p2nqsd0c76g0", std::nullopt},
      {"OpenAI.Codex_1.2.3.4.5_x64__2p2nqsd0c76g0", std::nullopt},
      {"OpenAI.Codex_1.2.65536.0_x64__2p2nqsd0c76g0", std::nullopt},
      {"OpenAI.Codex_1.+2.3.4_x64__2p2nqsd0c76g0", std::nullopt},
      {"OpenAI.Codex_1..3.4_x64__2p2nqsd0c76g0", std::nullopt},
      {"OpenAI.Codex_1.2.3. 4_x64__2p2nqsd0c76g0", std::nullopt},
      {"OpenAI.Codex_99999999999999999999.0.0.0_x64__2p2nqsd0c76g0", std::nullopt},
      {"OpenAI.Codex_1.2.3.4_x64__2p2nqsd0c76g0_extra", std::nullopt},
      {"OpenAI.Codex_1.2.3.4_x64__8wekyb3d8bbwe", std::nullopt},
      {"OpenAI.ChatGPT_1.2.3.4_x64__2p2nqsd0c76g0", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(codexPackageVersion(c.name), c.version) << c.name;
}

TEST(CodexPackage, SortsNewestFirstByNumberKeepingTiesInSourceOrder) {
  std::vector<std::string> names = {
      "OpenAI.Codex_1.2.9.0_x64__2p2nqsd0c76g0",
      "OpenAI.Codex_9.9.9.9_x86__2p2nqsd0c76g0",  // refused: sorts last
      "OpenAI.Codex_1.2.10.0_arm64__2p2nqsd0c76g0", "OpenAI.Codex_1.2.10.0_x64__2p2nqsd0c76g0",
      "OpenAI.Codex_1.10.0.0_x64__2p2nqsd0c76g0",
  };
  sortPackagesNewestFirst(names);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "OpenAI.Codex_1.10.0.0_x64__2p2nqsd0c76g0",
                       "OpenAI.Codex_1.2.10.0_arm64__2p2nqsd0c76g0",
                       "OpenAI.Codex_1.2.10.0_x64__2p2nqsd0c76g0",
                       "OpenAI.Codex_1.2.9.0_x64__2p2nqsd0c76g0",
                       "OpenAI.Codex_9.9.9.9_x86__2p2nqsd0c76g0",
                   }));

  const char* x64 = "OpenAI.Codex_1.2.10.0_x64__2p2nqsd0c76g0";
  const char* arm64 = "OpenAI.Codex_1.2.10.0_arm64__2p2nqsd0c76g0";
  EXPECT_FALSE(codexPackageNewer(x64, arm64));
  EXPECT_FALSE(codexPackageNewer(arm64, x64));
  EXPECT_TRUE(codexPackageNewer("OpenAI.Codex_0.0.0.1_x64__2p2nqsd0c76g0", "junk"));
  EXPECT_FALSE(codexPackageNewer("junk", "OpenAI.Codex_0.0.0.1_x64__2p2nqsd0c76g0"));
}

}  // namespace
}  // namespace pelloquin
