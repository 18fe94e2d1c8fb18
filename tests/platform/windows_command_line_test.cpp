#include <gtest/gtest.h>

#include "platform/windows_command_line.h"

namespace pelloquin {
namespace {

struct QuoteCase {
  const char* argument;
  const char* quoted;
};

// Known answers from the parsing rules of CommandLineToArgvW: 2n backslashes
// before a quote are n backslashes, 2n+1 are n and a literal quote, others
// are literal. (The round trip through the real parser runs under Wine.)
TEST(WindowsCommandLine, QuotesAnArgumentOnlyWhereItsParsingNeedsIt) {
  const QuoteCase cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"a\"b", "\"a\\\"b\""},
      {"C:\\path\\", "C:\\path\\"},
      {"C:\\my path\\", "\"C:\\my path\\\\\""},
      {"back\\\"quote", "\"back\\\\\\\"quote\""},
      {"\\\\server\\share", "\\\\server\\share"},
      {"trailing \\\\", "\"trailing \\\\\\\\\""},
      {"é ü", "\"é ü\""},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(quoteWindowsArgument(c.argument), c.quoted) << c.argument;
  }
}

TEST(WindowsCommandLine, AlwaysQuotesTheProgramAndJoinsWithSpaces) {
  auto line =
      windowsCommandLine("C:\\Program Files\\nodejs\\node.exe", {"C:\\x\\cli.js", "auth", ""});
  ASSERT_TRUE(line.ok());
  EXPECT_EQ(*line, "\"C:\\Program Files\\nodejs\\node.exe\" C:\\x\\cli.js auth \"\"");
}

TEST(WindowsCommandLine, RefusesAProgramPathItCannotWrite) {
  EXPECT_FALSE(windowsCommandLine("C:\\a\"b.exe", {}).ok());
  EXPECT_FALSE(windowsCommandLine("", {}).ok());
}

}  // namespace
}  // namespace pelloquin
