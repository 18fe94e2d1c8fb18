// The linear matchers against RE2 itself, over a large generated corpus.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>
#include <string>
#include <vector>

#include "providers/text_patterns.h"

namespace pelloquin {
namespace {

// Pieces the generated texts are made of: the patterns' alphabets, the
// characters that break them, and the two non-ASCII letters RE2 folds.
const std::vector<std::string>& pieces() {
  static const std::vector<std::string> all = {
      "a",        "b",    "z",       "Q",   "Z",  "0",        "9",
      ".",        ".",    "-",       "_",   "%",  "+",        "@",
      "@",        " ",    "&",       "(",   ")",  "/",        "\t",
      "\n",       "#",    "co",      "ORG", "io", "\xC5\xBF", "\xE2\x84\xAA",
      "\xC3\xA9", "\xC5", "\xE2\x84"};
  return all;
}

std::string generate(std::mt19937_64& random, std::size_t length) {
  std::uniform_int_distribution<std::size_t> pick(0, pieces().size() - 1);
  std::string text;
  while (text.size() < length) text += pieces()[pick(random)];
  return text;
}

std::size_t lengthFor(std::mt19937_64& random, std::size_t i) {
  // Mostly short texts, where matches are dense; some of several KB.
  if (i % 50 == 0) return std::uniform_int_distribution<std::size_t>(1000, 6000)(random);
  return std::uniform_int_distribution<std::size_t>(0, 80)(random);
}

TEST(TextPatternsAgainstRe2, EmailMatchesAreTheSameAsRe2s) {
  RE2 re2("((?i)[a-z0-9._%+\\-]+@[a-z0-9.\\-]+\\.[a-z]{2,})");
  ASSERT_TRUE(re2.ok());
  std::mt19937_64 random(20261219);
  std::size_t matched = 0;
  for (std::size_t i = 0; i < 60000; ++i) {
    std::string text = generate(random, lengthFor(random, i));
    re2::StringPiece found;
    bool expected = re2.Match(text, 0, text.size(), RE2::UNANCHORED, &found, 1);
    std::optional<std::string_view> ours = emailPattern.find(text);
    ASSERT_EQ(ours.has_value(), expected) << text;
    if (expected) {
      ++matched;
      ASSERT_EQ(ours->data() - text.data(), found.data() - text.data()) << text;
      ASSERT_EQ(ours->size(), found.size()) << text;
    }
  }
  EXPECT_GT(matched, 1000u);  // the corpus reaches the interesting paths
}

TEST(TextPatternsAgainstRe2, SafeGroupAnswersAreTheSameAsRe2s) {
  RE2 re2("^[A-Za-z0-9][A-Za-z0-9 .&+()/\\-]{0,62}$");
  ASSERT_TRUE(re2.ok());
  std::mt19937_64 random(42);
  std::size_t matched = 0;
  for (std::size_t i = 0; i < 60000; ++i) {
    std::size_t length = i % 3 == 0 ? std::uniform_int_distribution<std::size_t>(55, 70)(random)
                                    : lengthFor(random, i);
    std::string text = generate(random, length);
    if (i % 2 == 0) {  // drop the breaking characters half the time, so matches occur
      std::erase_if(text, [](char c) {
        return c == '@' || c == '_' || c == '%' || c == '\t' || c == '\n' || c == '#' ||
               static_cast<unsigned char>(c) >= 0x80;
      });
    }
    bool expected = RE2::FullMatch(text, re2);
    ASSERT_EQ(safeGroupPattern.matches(text), expected) << text;
    matched += expected;
  }
  EXPECT_GT(matched, 1000u);
}

}  // namespace
}  // namespace pelloquin
