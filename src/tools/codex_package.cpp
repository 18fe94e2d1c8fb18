#include "tools/codex_package.h"

#include <algorithm>

#include "tools/windows_path.h"

namespace pelloquin {
namespace {

std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (true) {
    std::size_t end = text.find(separator, at);
    if (end == std::string_view::npos) {
      fields.push_back(text.substr(at));
      return fields;
    }
    fields.push_back(text.substr(at, end - at));
    at = end + 1;
  }
}

// One version part: ASCII digits only, at least one, at most 65535 in value.
std::optional<std::uint16_t> versionPart(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<PackageVersion> codexPackageVersion(std::string_view fullName) {
  const std::string lowered = lowerAscii(fullName);
  const std::vector<std::string_view> fields = splitAt(lowered, '_');
  if (fields.size() != 5) return std::nullopt;
  const std::string_view name = fields[0], version = fields[1], architecture = fields[2],
                         resource = fields[3], publisher = fields[4];
  if (name != "openai.codex" || !resource.empty() || publisher != "2p2nqsd0c76g0")
    return std::nullopt;
  if (architecture != "x64" && architecture != "arm64") return std::nullopt;

  const std::vector<std::string_view> parts = splitAt(version, '.');
  if (parts.size() != 4) return std::nullopt;
  PackageVersion parsed{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::optional<std::uint16_t> part = versionPart(parts[i]);
    if (!part) return std::nullopt;
    parsed[i] = *part;
  }
  return parsed;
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
