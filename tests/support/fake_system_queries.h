#pragma once
// A Windows system made of plain tables, for the tool searches' native tests
// and benchmarks: known folders, registry values and subkeys, an environment,
// the package store (with the two-call protocol and knobs to misbehave) and a
// case-insensitive set of regular files. Every question asked is counted.
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/system_queries.h"
#include "platform/utf.h"
#include "platform/windows_path.h"

namespace pelloquin::test_support {

class FakeSystemQueries final : public SystemQueries {
 public:
  // Tables the test fills in.
  std::map<KnownFolder, std::string> folders;
  std::map<std::tuple<RegistryRoot, std::string, std::string>, RegistryValue> values;
  std::map<std::pair<RegistryRoot, std::string>, std::vector<std::string>> subkeys;
  std::map<std::string, std::string> environment;  // names in upper case
  bool expansionFails = false;
  std::string current;
  std::string executable;

  // The package store: nullopt while the system lacks the function.
  std::optional<std::vector<std::string>> familyPackages;
  std::optional<std::uint32_t> claimedCount;    // reported instead of the real count
  std::optional<std::int32_t> sizeQueryStatus;  // instead of 122 on the size query
  bool pointOutsideBuffer = false;              // names[0] set past the buffer
  std::optional<std::map<std::string, std::string>> packageRoots;  // full name -> folder

  // A regular file; by default it starts like a Windows executable.
  void addFile(const std::string& path, std::string bytes = "MZ\x90") {
    files_[lowerAscii(path)] = std::move(bytes);
  }
  void removeFile(const std::string& path) { files_.erase(lowerAscii(path)); }
  void setPath(RegistryRoot root, RegistryValueType type, std::string text) {
    const char* key = root == RegistryRoot::CurrentUser
                          ? "Environment"
                          : "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
    values[{root, key, "Path"}] = RegistryValue{.type = type, .text = std::move(text)};
  }

  mutable int questions = 0;

  std::string knownFolder(KnownFolder folder) const override {
    ++questions;
    auto it = folders.find(folder);
    return it == folders.end() ? std::string() : it->second;
  }

  std::optional<RegistryValue> registryValue(RegistryRoot root, std::string_view key,
                                             std::string_view name) const override {
    ++questions;
    auto it = values.find({root, std::string(key), std::string(name)});
    if (it == values.end()) return std::nullopt;
    return it->second;
  }

  std::vector<std::string> subkeyNames(RegistryRoot root, std::string_view key) const override {
    ++questions;
    auto it = subkeys.find({root, std::string(key)});
    return it == subkeys.end() ? std::vector<std::string>() : it->second;
  }

  std::optional<std::string> expandEnvironment(std::string_view text) const override {
    ++questions;
    if (expansionFails) return std::nullopt;
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t open = text.find('%', at);
      std::size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
      if (close == std::string_view::npos) {
        out += text.substr(at);
        break;
      }
      out += text.substr(at, open - at);
      std::string name(text.substr(open + 1, close - open - 1));
      std::transform(name.begin(), name.end(), name.begin(),
                     [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
      auto it = environment.find(name);
      out +=
          it == environment.end() ? std::string(text.substr(open, close - open + 1)) : it->second;
      at = close + 1;
    }
    return out;
  }

  std::optional<PackageFamilyAnswer> packagesByFamily(std::string_view family,
                                                      std::span<char16_t*> names,
                                                      std::span<char16_t> buffer) const override {
    ++questions;
    if (!familyPackages) return std::nullopt;
    if (family != "OpenAI.Codex_2p2nqsd0c76g0")
      return PackageFamilyAnswer{.status = 0, .count = 0, .bufferLength = 0};
    std::u16string packed;
    for (const std::string& name : *familyPackages) packed += utf8ToUtf16(name) + u'\0';
    const auto count = claimedCount.value_or(static_cast<std::uint32_t>(familyPackages->size()));
    const auto units = static_cast<std::uint32_t>(packed.size());
    if (names.empty() && buffer.empty()) {
      return PackageFamilyAnswer{
          .status = sizeQueryStatus.value_or(122), .count = count, .bufferLength = units};
    }
    if (names.size() < familyPackages->size() || buffer.size() < units) {
      return PackageFamilyAnswer{.status = 122, .count = count, .bufferLength = units};
    }
    std::copy(packed.begin(), packed.end(), buffer.begin());
    std::size_t offset = 0;
    for (std::size_t i = 0; i < familyPackages->size(); ++i) {
      names[i] = buffer.data() + offset;
      offset += utf8ToUtf16((*familyPackages)[i]).size() + 1;
    }
    if (pointOutsideBuffer && !names.empty()) names[0] = buffer.data() + buffer.size();
    return PackageFamilyAnswer{.status = 0,
                               .count = static_cast<std::uint32_t>(familyPackages->size()),
                               .bufferLength = units};
  }

  std::optional<PackagePathAnswer> packagePath(std::string_view fullName,
                                               std::span<char16_t> path) const override {
    ++questions;
    if (!packageRoots) return std::nullopt;
    auto it = packageRoots->find(std::string(fullName));
    if (it == packageRoots->end())
      return PackagePathAnswer{.status = 1168, .length = 0};  // ERROR_NOT_FOUND
    std::u16string root = utf8ToUtf16(it->second) + u'\0';
    const auto units = static_cast<std::uint32_t>(root.size());
    if (path.size() < units) return PackagePathAnswer{.status = 122, .length = units};
    std::copy(root.begin(), root.end(), path.begin());
    return PackagePathAnswer{.status = 0, .length = units};
  }

  std::string currentDirectory() const override {
    ++questions;
    return current;
  }
  std::string executableFolder() const override {
    ++questions;
    return executable;
  }
  bool isRegularFile(std::string_view path) const override {
    ++questions;
    return files_.count(lowerAscii(path)) > 0;
  }
  std::string fileStart(std::string_view path, std::size_t count) const override {
    ++questions;
    auto it = files_.find(lowerAscii(path));
    return it == files_.end() ? std::string() : it->second.substr(0, count);
  }

 private:
  std::map<std::string, std::string>
      files_;  // lower-case path -> bytes: the file system ignores case
};

}  // namespace pelloquin::test_support
