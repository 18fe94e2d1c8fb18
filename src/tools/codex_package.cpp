#include "tools/codex_package.h"

#include <algorithm>

#include "platform/ascii_text.h"

namespace pelloquin {

std::optional<PackageVersion> codexPackageVersion(std::string_view fullName) {
  const std::string lowered = lowerAscii(fullName);
  const std::vector<std::string_view> fields = splitAt(lowered, '_');
  if (fields.size() != 5) return std::nullopt;
  const std::string_view name = fields[0], version = fields[1], architecture = fields[2],
                         resource = fields[3], publisher = fields[4];
  if (name != "openai.codex" || !resource.empty() || publisher != "2p2nqsd0c76g0")
    return std::nullopt;
  if (architecture != "x64" && architecture != "arm64") return std::nullopt;

  return parseFourPartVersion(version, 65535);
}

bool codexPackageNewer(std::string_view first, std::string_view second) {
  std::optional<PackageVersion> a = codexPackageVersion(first);
  std::optional<PackageVersion> b = codexPackageVersion(second);
  if (a.has_value() != b.has_value()) return a.has_value();
  if (!a) return false;
  return *a > *b;  // lexicographic over the four numbers
}

void sortPackagesNewestFirst(std::vector<std::string>& fullNames) {
  std::stable_sort(
      fullNames.begin(), fullNames.end(),
      [](const std::string& a, const std::string& b) { return codexPackageNewer(a, b); });
}

}  // namespace pelloquin
