#include <gtest/gtest.h>

#include "platform/utf.h"

namespace pelloquin {
namespace {

TEST(Utf, RoundTripsValidTextThroughUtf16) {
  for (std::string text :
       {"", "plain", "Opening Pelloquin\u2026", "C:\\Users\\J\u00f6rg", "\U0001F600 ok"}) {
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(text)), text);
  }
  EXPECT_EQ(utf8ToUtf16("\U0001F600").size(), 2u);
}

TEST(Utf, ReplacesInvalidSequencesWithTheReplacementCharacter) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\xff", replacement},
      {"a\xc3", "a" + replacement},
      {"\xc0\xaf", replacement + replacement},                    // overlong
      {"\xed\xa0\x80", replacement + replacement + replacement},  // surrogate
      {"\xf4\x90\x80\x80", replacement + replacement + replacement + replacement},
  };
  for (const Case& c : cases) EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(c.in)), c.out);
  EXPECT_EQ(utf16ToUtf8(std::u16string(1, u'\xD800')), replacement);  // lone surrogate
}

}  // namespace
}  // namespace pelloquin
