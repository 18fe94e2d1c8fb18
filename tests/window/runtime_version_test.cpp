#include <gtest/gtest.h>

#include "window/runtime_version.h"

namespace pelloquin {
namespace {

TEST(RuntimeVersion, ReadsOnlyFourDottedNumbers) {
  EXPECT_EQ(parseRuntimeVersion("120.0.2210.91"), (RuntimeVersion{120, 0, 2210, 91}));
  for (const char* text :
       {"", "120", "120.0.2210", "120.0.2210.91.1", "120..2210.91", "120.0.2210.", ".0.0.0",
        "120.0.2210.9a", "-1.0.0.0", "1.0.0.9999999999"}) {
    EXPECT_FALSE(parseRuntimeVersion(text)) << text;
  }
}

TEST(RuntimeVersion, OrdersVersionsPartByPart) {
  EXPECT_LT(*parseRuntimeVersion("85.99.9999.0"), kOldestStartableRuntime);
  EXPECT_LT(*parseRuntimeVersion("86.0.615.99"), kOldestStartableRuntime);
  EXPECT_FALSE(*parseRuntimeVersion("86.0.616.0") < kOldestStartableRuntime);
  EXPECT_FALSE(*parseRuntimeVersion("100.0.0.0") < kOldestStartableRuntime);
}

}  // namespace
}  // namespace pelloquin
