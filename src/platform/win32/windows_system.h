#pragma once
// SystemQueries answered by the running Windows. Every function is bound by
// name from a DLL loaded from the system directory only, so a function this
// Windows (or Wine) lacks makes its question answer empty instead of stopping
// the program from starting. Keys, handles and shell strings are owned by
// small RAII types and released before each call returns.
#include "platform/system_queries.h"

namespace pelloquin::win32 {

// Which view of the registry a 64-bit program reads: its own, or the one
// 32-bit programs see (where, say, the 32-bit Edge updater keeps its keys).
enum class RegistryView { Native, Wow64_32 };

class WindowsSystem final : public SystemQueries {
 public:
  std::optional<RegistryValue> registryValue(RegistryRoot root, RegistryView view,
                                             std::string_view key, std::string_view name) const;
  // The program's own executable file; empty if unknown.
  std::string executablePath() const;

  std::string knownFolder(KnownFolder folder) const override;
  std::optional<RegistryValue> registryValue(RegistryRoot root, std::string_view key,
                                             std::string_view name) const override;
  std::vector<std::string> subkeyNames(RegistryRoot root, std::string_view key) const override;
  std::optional<std::string> expandEnvironment(std::string_view text) const override;
  std::optional<PackageFamilyAnswer> packagesByFamily(std::string_view family,
                                                      std::span<char16_t*> names,
                                                      std::span<char16_t> buffer) const override;
  std::optional<PackagePathAnswer> packagePath(std::string_view fullName,
                                               std::span<char16_t> path) const override;
  std::string currentDirectory() const override;
  std::string executableFolder() const override;
  bool isRegularFile(std::string_view path) const override;
  std::string fileStart(std::string_view path, std::size_t count) const override;
};

}  // namespace pelloquin::win32
