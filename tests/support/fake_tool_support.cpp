#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "support/fake_tool.h"

namespace pelloquin::test_support {

std::string fakePattern(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('A' + i % 26);
  return bytes;
}

std::vector<std::string> splitReport(const std::string& report) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t end; (end = report.find('\0', start)) != std::string::npos; start = end + 1) {
    fields.push_back(report.substr(start, end - start));
  }
  return fields;
}

std::string utf8Path(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path pathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

TempFolder::TempFolder(const std::string& leaf) {
  std::random_device random;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  path_ = base / pathFromUtf8(leaf + "-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::file(const std::string& name) const {
  return utf8Path(path_ / pathFromUtf8(name));
}

std::string TempFolder::write(const std::string& name, const std::string& bytes) const {
  std::filesystem::path target = path_ / pathFromUtf8(name);
  std::filesystem::create_directories(target.parent_path());
  std::ofstream(target, std::ios::binary) << bytes;
  return utf8Path(target);
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(pathFromUtf8(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::uint32_t readPidFile(const std::string& path, int patienceMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
  for (;;) {
    std::string text = readWholeFile(path);
    if (text.find('\n') != std::string::npos) return static_cast<std::uint32_t>(std::stoul(text));
    if (std::chrono::steady_clock::now() >= until) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace pelloquin::test_support
