#include "platform/error.h"

#include <gtest/gtest.h>

namespace pelloquin {
namespace {

struct ExitDetail : ErrorDetail {
  ExitDetail(std::string text, int exit) : ErrorDetail(std::move(text), 7), exitCode(exit) {}
  int exitCode;
};

TEST(Error, WrappingKeepsTheDetailItsCodeAndAddsTheContext) {
  Error inner = Error::of<ExitDetail>("tool exited with code 3", 3);
  Error outer = inner.wrap("could not read usage").wrap("codex");
  EXPECT_EQ(outer.message(), "codex: could not read usage: tool exited with code 3");
  EXPECT_EQ(outer.systemCode(), 7);
  ASSERT_NE(outer.as<ExitDetail>(), nullptr);
  EXPECT_EQ(outer.as<ExitDetail>()->exitCode, 3);
  EXPECT_FALSE(outer.is(inner));  // identity stays the very same error only
  EXPECT_EQ(Error::make("plain").wrap("context").as<ExitDetail>(), nullptr);
}

}  // namespace
}  // namespace pelloquin
