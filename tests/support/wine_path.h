#pragma once
// A path handed to a Windows test program by ctest, as a Windows path: a Unix
// path (Wine maps the Unix root to drive Z) becomes Z:\..., anything else is
// kept.
#include <filesystem>
#include <string>

namespace pelloquin::test_support {

inline std::filesystem::path windowsPath(const wchar_t* given) {
  std::wstring path = given;
  if (!path.empty() && path[0] == L'/') {
    for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
    path = L"Z:" + path;
  }
  return std::filesystem::path(path);
}

}  // namespace pelloquin::test_support
