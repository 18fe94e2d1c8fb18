#include "platform/ascii_text.h"

#include <gtest/gtest.h>

namespace pelloquin {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(AsciiText, ChangesOnlyAsciiLettersAndBlanks) {
  EXPECT_EQ(lowerAscii("Dev.Person@Example.COM \xC3\x96"),
            "dev.person@example.com \xC3\x96");  // Ö kept
  EXPECT_TRUE(equalsIgnoringAsciiCase("Content-Type", "content-TYPE"));
  EXPECT_FALSE(equalsIgnoringAsciiCase("\xC3\x96", "\xC3\xB6"));  // Ö and ö are not ASCII
  EXPECT_FALSE(equalsIgnoringAsciiCase("Host", "Hos"));
  EXPECT_EQ(trimAscii(" \t\r\n\v\fa b\f\v\n\r\t "), "a b");
  EXPECT_EQ(trimAscii(" \t "), "");
  EXPECT_EQ(trimAscii("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");  // a no-break space is not ASCII
}

TEST(AsciiText, SplitKeepsEmptyPieces) {
  EXPECT_EQ(splitAt("a,,b", ','), (Pieces{"a", "", "b"}));
  EXPECT_EQ(splitAt("", ','), (Pieces{""}));
  EXPECT_EQ(splitAt(",", ','), (Pieces{"", ""}));
  EXPECT_EQ(splitAt("one line\n", '\n'), (Pieces{"one line", ""}));
}

}  // namespace
}  // namespace pelloquin
