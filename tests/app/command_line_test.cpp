#include "app/command_line.h"

#include <gtest/gtest.h>

namespace pelloquin {
namespace {

TEST(CommandLine, ChoosesTheModeFromWholeCaseSensitiveArguments) {
  struct Case {
    std::vector<std::string> arguments;
    LaunchMode mode;
  } cases[] = {
      {{}, LaunchMode::Window},
      {{"--no-browser"}, LaunchMode::Headless},
      {{"--claude-statusline"}, LaunchMode::StatusLine},
      {{"--No-browser"}, LaunchMode::Refused},
      {{"--NO-BROWSER"}, LaunchMode::Refused},
      {{"--no-browser", "extra"}, LaunchMode::Refused},
      {{"--no-browser", "--no-browser"}, LaunchMode::Refused},
      {{"--claude-statusline", "--no-browser"}, LaunchMode::Refused},
      {{"--no-browser="}, LaunchMode::Refused},
      {{""}, LaunchMode::Refused},
      {{"/?"}, LaunchMode::Refused},
      {{"--claude-statusline-record", "1750000000", "42/1750003600", "-"},
       LaunchMode::StatusLineFollowUp},
      {{"--claude-statusline-record"}, LaunchMode::Refused},
      {{"--claude-statusline-record", "1750000000", "42/1750003600", "x"}, LaunchMode::Refused},
      {{"--claude-statusline-record", "1750000000", "-", "-", "-"}, LaunchMode::Refused},
      {{"--Claude-statusline-record", "1750000000", "-", "-"}, LaunchMode::Refused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(launchModeOf(c.arguments), c.mode)
        << (c.arguments.empty() ? "(none)" : c.arguments[0]);
  }
}

}  // namespace
}  // namespace pelloquin
