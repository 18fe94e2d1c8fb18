#include "platform/file_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"
#include "support/wait.h"

namespace pelloquin {
namespace {

using namespace std::chrono_literals;
using test_support::TempFolder;
using test_support::waitFor;

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(FileWatch, TellsWhenTheFileIsWrittenOrReplacedByARename) {
  TempFolder folder;
  std::atomic<int> changes = 0;
  auto watch = FileWatch::start(folder.file("claude-usage.json"), [&] { ++changes; });
  ASSERT_TRUE(watch.ok()) << watch.error().message();

  // The status line's way: a temporary file beside it, renamed onto it.
  write(folder.file(".usage-1"), "{}\n");
  std::filesystem::rename(folder.file(".usage-1"), folder.file("claude-usage.json"));
  ASSERT_TRUE(waitFor([&] { return changes > 0; }, 20s));

  int before = changes;
  write(folder.file("claude-usage.json"), "{\"at\":2}\n");
  ASSERT_TRUE(waitFor([&] { return changes > before; }, 20s));

  watch->reset();  // joins its thread while a change may be arriving
  write(folder.file("claude-usage.json"), "{\"at\":3}\n");
}

TEST(FileWatch, AFolderThatIsNotThereCannotBeWatched) {
  TempFolder folder;
  auto watch = FileWatch::start(folder.file("missing") + "/claude-usage.json", [] {});
  EXPECT_FALSE(watch.ok());
}

TEST(FileWatch, SplitsAPathAtItsLastSeparator) {
  struct Case {
    const char* path;
    const char* separators;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\Users\\Zo\\AppData\\Local\\Pelloquin\\claude-usage.json", "\\/",
       "C:\\Users\\Zo\\AppData\\Local\\Pelloquin", "claude-usage.json"},
      {"C:/mixed\\sep/file", "\\/", "C:/mixed\\sep", "file"},
      {"C:\\file", "\\/", "C:\\", "file"},
      {"/home/zo/.local/Pelloquin/claude-usage.json", "/", "/home/zo/.local/Pelloquin",
       "claude-usage.json"},
      {"/file", "/", "/", "file"},
      {"file", "/", ".", "file"},
  };
  for (const Case& c : cases) {
    FolderAndName split = splitFilePath(c.path, c.separators);
    EXPECT_EQ(split.folder, c.folder) << c.path;
    EXPECT_EQ(split.name, c.name) << c.path;
  }
}

}  // namespace
}  // namespace pelloquin
