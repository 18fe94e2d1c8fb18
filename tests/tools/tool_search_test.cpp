#include "tools/tool_search.h"

#include <gtest/gtest.h>

#include "support/fake_system_queries.h"
#include "tools/cli_error.h"

namespace pelloquin {
namespace {

using test_support::FakeSystemQueries;

TEST(ExeOrScript, SendsEachSupportedNameToItsSearchAndRefusesTheRestUnasked) {
  FakeSystemQueries system;
  system.folders = {{KnownFolder::Profile, "C:\\Users\\Ann"},
                    {KnownFolder::LocalAppData, "C:\\Users\\Ann\\AppData\\Local"}};
  system.addFile("C:\\Users\\Ann\\.local\\bin\\claude.exe");
  system.addFile("C:\\Users\\Ann\\AppData\\Local\\agy\\bin\\agy.exe");
  system.addFile("C:\\Users\\Ann\\AppData\\Local\\Programs\\OpenAI\\Codex\\bin\\codex.exe");

  EXPECT_EQ(findTool("claude", system)->program, "C:\\Users\\Ann\\.local\\bin\\claude.exe");
  EXPECT_EQ(findTool("agy", system)->program, "C:\\Users\\Ann\\AppData\\Local\\agy\\bin\\agy.exe");
  EXPECT_EQ(findTool("codex", system)->program,
            "C:\\Users\\Ann\\AppData\\Local\\Programs\\OpenAI\\Codex\\bin\\codex.exe");

  for (const char* name : {"Claude", "CODEX", "antigravity", "node", "claude ", ""}) {
    system.questions = 0;
    EXPECT_TRUE(findTool(name, system).error().is(errCLINotFound())) << name;
    EXPECT_EQ(system.questions, 0) << name;
  }
}

TEST(ToolSearch, TakesOnlyAbsoluteFoldersAndAbsoluteRegularFiles) {
  FakeSystemQueries system;
  system.folders = {{KnownFolder::Profile, "Users\\Ann"},
                    {KnownFolder::LocalAppData, "\\\\host\\home\\Local"}};
  EXPECT_EQ(knownDirectory(system, KnownFolder::Profile), "");
  EXPECT_EQ(knownDirectory(system, KnownFolder::LocalAppData), "\\\\host\\home\\Local");
  EXPECT_EQ(knownDirectory(system, KnownFolder::RoamingAppData), "");

  system.addFile("bin\\claude.exe");
  system.addFile("C:\\bin\\claude.exe");
  EXPECT_FALSE(regularAbsolute(system, "bin\\claude.exe"));
  EXPECT_FALSE(regularAbsolute(system, ""));
  EXPECT_TRUE(regularAbsolute(system, "c:\\BIN\\claude.exe"));
}

// A file named like a program counts only when it starts with the Windows
// executable header; other files keep the plain rule.
TEST(ToolSearch, TakesAnExeOnlyWhenItBeginsWithTheExecutableHeader) {
  struct Case {
    const char* path;
    std::string bytes;
    bool hit;
  } cases[] = {
      {"C:\\bin\\claude.exe", "MZ\x90\x00", true},
      {"C:\\bin\\CLAUDE.EXE", "MZ", true},
      {"C:\\bin\\stub.exe", "#!/bin/sh\necho claude\n", false},
      {"C:\\bin\\lower.exe", "mz", false},
      {"C:\\bin\\short.exe", "M", false},
      {"C:\\bin\\empty.exe", "", false},
      {"C:\\bin\\cli.js", "#!/usr/bin/env node", true},
      {"C:\\bin\\exe", "", true},  // no ".exe" suffix
  };
  for (const Case& c : cases) {
    FakeSystemQueries system;
    system.addFile(c.path, c.bytes);
    EXPECT_EQ(regularAbsolute(system, c.path), c.hit) << c.path;
  }
}

}  // namespace
}  // namespace pelloquin
