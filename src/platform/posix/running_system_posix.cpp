// Outside Windows there is no Windows system to search: no known folders,
// registry values or app packages, and none of the tools' Windows executables.
// Every answer is empty, so every tool reads as not installed; the searches
// themselves are tested on this build against a fake system.
#include "platform/system_queries.h"

namespace pelloquin {
namespace {

class NoWindowsSystem final : public SystemQueries {
 public:
  std::string knownFolder(KnownFolder) const override { return {}; }
  std::optional<RegistryValue> registryValue(RegistryRoot, std::string_view,
                                             std::string_view) const override {
    return std::nullopt;
  }
  std::vector<std::string> subkeyNames(RegistryRoot, std::string_view) const override { return {}; }
  std::optional<std::string> expandEnvironment(std::string_view) const override {
    return std::nullopt;
  }
  std::optional<PackageFamilyAnswer> packagesByFamily(std::string_view, std::span<char16_t*>,
                                                      std::span<char16_t>) const override {
    return std::nullopt;
  }
  std::optional<PackagePathAnswer> packagePath(std::string_view,
                                               std::span<char16_t>) const override {
    return std::nullopt;
  }
  std::string currentDirectory() const override { return {}; }
  std::string executableFolder() const override { return {}; }
  bool isRegularFile(std::string_view) const override { return false; }
  std::string fileStart(std::string_view, std::size_t) const override { return {}; }
};

}  // namespace

const SystemQueries& runningSystem() {
  static const NoWindowsSystem system;
  return system;
}

}  // namespace pelloquin
