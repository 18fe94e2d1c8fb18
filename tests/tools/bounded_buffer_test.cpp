#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/bounded_buffer.h"

namespace pelloquin {
namespace {

struct BoundedCase {
  const char* name;
  std::int64_t limit;
  std::vector<std::string> writes;
  std::string kept;
};

class BoundedKeepsTheFirstBytes : public ::testing::TestWithParam<BoundedCase> {};

TEST_P(BoundedKeepsTheFirstBytes, AndReportsEveryWriteAsWhole) {
  const BoundedCase& c = GetParam();
  BoundedBuffer buffer(c.limit);
  for (const std::string& write : c.writes) EXPECT_EQ(buffer.write(write), write.size());
  EXPECT_EQ(buffer.text(), c.kept);
  EXPECT_EQ(buffer.bytes(), c.kept);
  EXPECT_EQ(buffer.size(), c.kept.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedKeepsTheFirstBytes,
    ::testing::Values(BoundedCase{"UnderTheLimit", 10, {"abc", "de"}, "abcde"},
                      BoundedCase{"ExactlyTheLimit", 5, {"abcde"}, "abcde"},
                      BoundedCase{"OneWriteCrossesTheLimit", 4, {"ab", "cdef"}, "abcd"},
                      BoundedCase{"WritesAfterTheLimitAreDropped", 3, {"abc", "def", "g"}, "abc"},
                      BoundedCase{"EmptyWrites", 3, {"", "a", ""}, "a"},
                      BoundedCase{"BinaryBytesUnchanged",
                                  4,
                                  {std::string("\0\r\n\xff\x80", 5)},
                                  std::string("\0\r\n\xff", 4)},
                      BoundedCase{"ZeroLimitKeepsNothing", 0, {"abc"}, ""},
                      BoundedCase{"NegativeLimitKeepsNothing", -1, {"abc"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelloquin
