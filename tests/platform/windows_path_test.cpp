#include "platform/windows_path.h"

#include <gtest/gtest.h>

namespace pelloquin {
namespace {

TEST(WindowsPath, CleansWithoutTouchingTheDisk) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:/Users/Ann/bin/", "C:\\Users\\Ann\\bin"},
      {"C:\\\\Users\\.\\Ann\\\\bin", "C:\\Users\\Ann\\bin"},
      {"C:\\Users\\Ann\\..\\Bob\\.\\bin\\..", "C:\\Users\\Bob"},
      {"C:\\..\\..\\Windows", "C:\\Windows"},  // ".." stops at the root
      {"C:\\", "C:\\"},
      {"C:/", "C:\\"},
      {"C:", "C:."},
      {"\\\\server\\share\\tools\\..\\bin", "\\\\server\\share\\bin"},
      {"//server/share/../x", "\\\\server\\share\\x"},  // ".." cannot climb out of the share
      {"..\\a\\..\\..\\b", "..\\..\\b"},                // relative paths keep leading ".."
      {"a\\..", "."},
      {"", "."},
      {"%USERPROFILE%\\bin\\", "%USERPROFILE%\\bin"},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanWindowsPath(c.in), c.out) << c.in;
}

TEST(WindowsPath, JoinsBelowABaseAndNeverOntoAnEmptyOne) {
  EXPECT_EQ(joinWindowsPath("C:\\Program Files\\", {"nodejs", "node.exe"}),
            "C:\\Program Files\\nodejs\\node.exe");
  EXPECT_EQ(joinWindowsPath("C:\\Users\\Ann", {".local/bin", "claude.exe"}),
            "C:\\Users\\Ann\\.local\\bin\\claude.exe");
  EXPECT_EQ(joinWindowsPath("", {"npm", "node_modules"}), "");
}

TEST(WindowsPath, TellsAbsolutePathsAndDriveLetterPaths) {
  struct Case {
    const char* path;
    bool absolute;
    bool driveAbsolute;
  } cases[] = {
      {"C:\\Tools", true, true},
      {"c:/tools", true, true},
      {"C:\\", true, true},
      {"C:tools", false, false},
      {"\\tools", false, false},
      {"tools\\bin", false, false},
      {"\\\\server\\share", true, false},
      {"\\\\server\\share\\bin", true, false},
      {"\\\\server", false, false},
      {"%LOCALAPPDATA%\\x", false, false},
      {"", false, false},
      {"1:\\x", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isAbsoluteWindowsPath(c.path), c.absolute) << c.path;
    EXPECT_EQ(isDriveAbsoluteWindowsPath(c.path), c.driveAbsolute) << c.path;
  }
}

TEST(WindowsPath, FoldsTheCaseOfLettersBeyondAscii) {
  EXPECT_EQ(foldPathCase("C:\\Users\\JÖRG\\ŁÓDŹ"), "c:\\users\\jörg\\łódź");
  EXPECT_EQ(foldPathCase("АЁΣŸ"), "аёσÿ");
  EXPECT_EQ(foldPathCase("×ß 1"), "×ß 1");  // no partner here
}

}  // namespace
}  // namespace pelloquin
