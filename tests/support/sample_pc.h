#pragma once
// Ann's PC, the sample Windows user of the tool-search tests: her folders as
// the shell reports them, and a fake system that answers with them.
#include "support/fake_system_queries.h"

namespace pelloquin::test_support {

inline constexpr const char* kAnnsProfile = "C:\\Users\\Ann";
inline constexpr const char* kAnnsLocal = "C:\\Users\\Ann\\AppData\\Local";
inline constexpr const char* kAnnsRoaming = "C:\\Users\\Ann\\AppData\\Roaming";
inline constexpr const char* kProgramFiles = "C:\\Program Files";
inline constexpr const char* kProgramFilesX86 = "C:\\Program Files (x86)";

// Her known folders, a current directory with a non-ASCII name, the
// program's own folder and USERPROFILE; nothing installed.
inline FakeSystemQueries annsPC() {
  FakeSystemQueries system;
  system.folders = {{KnownFolder::Profile, kAnnsProfile},
                    {KnownFolder::LocalAppData, kAnnsLocal},
                    {KnownFolder::RoamingAppData, kAnnsRoaming},
                    {KnownFolder::ProgramFilesX64, kProgramFiles},
                    {KnownFolder::ProgramFilesX86, kProgramFilesX86}};
  system.current = "C:\\W\xC3\xB6rk";  // Wörk
  system.executable = "C:\\Apps\\Pelloquin";
  system.environment = {{"USERPROFILE", kAnnsProfile}};
  return system;
}

}  // namespace pelloquin::test_support
