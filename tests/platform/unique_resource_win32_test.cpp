#include "platform/win32/unique_resource.h"

#include <gtest/gtest.h>

namespace pelloquin::win32 {
namespace {

TEST(UniqueResource, KernelHandlesClosePipesForReal) {
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  UniqueHandle reader(read);
  { UniqueHandle writer(write); }
  char byte;
  DWORD got = 0;
  // The only write end is closed, so the read ends at once.
  EXPECT_FALSE(ReadFile(reader.get(), &byte, 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  EXPECT_FALSE(UniqueHandle(INVALID_HANDLE_VALUE));
}

}  // namespace
}  // namespace pelloquin::win32
