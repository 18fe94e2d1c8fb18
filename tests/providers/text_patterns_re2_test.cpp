// The linear matchers against RE2 itself, over a large generated corpus.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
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

// Where a pattern matched in a text (offset and length), or nothing.
using Span = std::optional<std::pair<std::size_t, std::size_t>>;

Span spanIn(const std::string& text, std::optional<std::string_view> found) {
  if (!found) return std::nullopt;
  return std::pair(static_cast<std::size_t>(found->data() - text.data()), found->size());
}

TEST(TextPatternsAgainstRe2, AnswersAreTheSameAsRe2s) {
  struct Case {
    const char* name;
    const char* pattern;  // as RE2 reads it; the whole match is group 1
    RE2::Anchor anchor;
    std::uint64_t seed;
    std::function<std::string(std::mt19937_64&, std::size_t)> text;  // the i-th text
    std::function<Span(const std::string&)> ours;
  } cases[] = {
      {"email", "((?i)[a-z0-9._%+\\-]+@[a-z0-9.\\-]+\\.[a-z]{2,})", RE2::UNANCHORED, 20261219,
       [](std::mt19937_64& random, std::size_t i) {
         return generate(random, lengthFor(random, i));
       },
       [](const std::string& text) { return spanIn(text, emailPattern.find(text)); }},
      {"safe group", "(^[A-Za-z0-9][A-Za-z0-9 .&+()/\\-]{0,62}$)", RE2::ANCHOR_BOTH, 42,
       [](std::mt19937_64& random, std::size_t i) {
         std::size_t length = i % 3 == 0
                                  ? std::uniform_int_distribution<std::size_t>(55, 70)(random)
                                  : lengthFor(random, i);
         std::string text = generate(random, length);
         if (i % 2 == 0) {  // drop the breaking characters half the time, so matches occur
           std::erase_if(text, [](char c) {
             return c == '@' || c == '_' || c == '%' || c == '\t' || c == '\n' || c == '#' ||
                    static_cast<unsigned char>(c) >= 0x80;
           });
         }
         return text;
       },
       [](const std::string& text) {
         return safeGroupPattern.matches(text) ? Span(std::pair(std::size_t{0}, text.size()))
                                               : std::nullopt;
       }},
  };
  for (const Case& c : cases) {
    RE2 re2(c.pattern);
    ASSERT_TRUE(re2.ok()) << c.name;
    std::mt19937_64 random(c.seed);
    std::size_t matched = 0;
    for (std::size_t i = 0; i < 60000; ++i) {
      const std::string text = c.text(random, i);
      re2::StringPiece found;
      const Span expected = re2.Match(text, 0, text.size(), c.anchor, &found, 1)
                                ? spanIn(text, std::string_view(found.data(), found.size()))
                                : std::nullopt;
      ASSERT_EQ(c.ours(text), expected) << c.name << ": " << text;
      matched += expected.has_value();
    }
    EXPECT_GT(matched, 1000u) << c.name << ": the corpus reaches the interesting paths";
  }
}

}  // namespace
}  // namespace pelloquin
