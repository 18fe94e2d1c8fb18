#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/regular_file.h"
#include "support/temp_folder.h"

namespace pelloquin {
namespace {

namespace fs = std::filesystem;

TEST(Files, CreatesMissingFoldersForTheOwnerAlone) {
  test_support::TempFolder folder;
  const fs::path deep = folder.path() / "a" / "b c" / "d";
  ASSERT_FALSE(createPrivateFolder(deep.string()).failed());
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_FALSE(createPrivateFolder(deep.string()).failed());  // already there
#ifndef _WIN32
  EXPECT_EQ(fs::status(deep).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder.path() / "a").permissions() & fs::perms::all, fs::perms::owner_all);
#endif
  std::ofstream(folder.file("file")) << "x";
  EXPECT_TRUE(createPrivateFolder(folder.file("file")).failed());
}

TEST(Files, ExclusiveCreationNeverOpensAnExistingFile) {
  test_support::TempFolder folder;
  const std::string path = folder.file(".usage-1");
  {
    Result<ExclusiveFile> file = ExclusiveFile::create(path);
    ASSERT_TRUE(file.ok());
    EXPECT_FALSE(file->write("first").failed());
    EXPECT_FALSE(file->close().failed());
  }
  EXPECT_TRUE(ExclusiveFile::create(path).error().failed());
  EXPECT_EQ(readRegularFileStart(path, 100).valueOr(""), "first");
  EXPECT_EQ(readRegularFileStart(path, 3).valueOr(""), "fir");
}

// The handle moves with the file: the one moved from has nothing to close,
// and a file dropped unclosed lets go of its handle (on Windows it shares
// nothing, so the read below fails while the handle is held).
TEST(Files, AnExclusiveFileHandsItsHandleOnWhenMovedAndClosesItWhenDropped) {
  test_support::TempFolder folder;
  const std::string path = folder.file(".usage-2");
  {
    Result<ExclusiveFile> created = ExclusiveFile::create(path);
    ASSERT_TRUE(created.ok());
    ExclusiveFile file = std::move(*created);
    EXPECT_FALSE(created->close().failed());
    EXPECT_FALSE(file.write("moved").failed());
  }
  EXPECT_EQ(readRegularFileStart(path, 100).valueOr("still held"), "moved");
}

TEST(Files, ReplacesAnExistingFileInOneStep) {
  test_support::TempFolder folder;
  const std::string target = folder.file("target"), source = folder.file("source");
  std::ofstream(target, std::ios::binary) << "old";
  std::ofstream(source, std::ios::binary) << "new";
  EXPECT_FALSE(replaceFile(source, target).failed());
  EXPECT_EQ(readRegularFileStart(target, 10).valueOr(""), "new");
  EXPECT_FALSE(fs::exists(source));
  EXPECT_TRUE(removeFile(source).failed());
  EXPECT_TRUE(readRegularFileStart(source, 10).error().failed());
}

TEST(Files, ReadsEnvironmentVariables) {
  EXPECT_EQ(environmentVariable("PELLOQUIN_SURELY_UNSET_VARIABLE"), std::nullopt);
  // PATH (Path on Windows) is set wherever tests run.
  EXPECT_TRUE(environmentVariable("PATH").has_value());
}

}  // namespace
}  // namespace pelloquin
