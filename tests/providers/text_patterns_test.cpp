#include <gtest/gtest.h>

#include "providers/text_patterns.h"

namespace pelloquin {
namespace {

TEST(EmailPattern, FindsTheLeftmostLongestAddress) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> match;
  } cases[] = {
      {"Logged in as Dev.Person+x@Example.COM (pro)", "Dev.Person+x@Example.COM"},
      {"a@b.co and c@d.org", "a@b.co"},
      {"x@host.example.c0m", "x@host.example"},  // backs off to the last "." before two letters
      {"x@a.b.cd.e", "x@a.b.cd"},
      {"x@.ab", std::nullopt},  // the domain needs a character before its "."
      {"x@-.ab", "x@-.ab"},
      {"@example.com", std::nullopt},
      {"no address here", std::nullopt},
      {"first@nodot then second@ok.io", "second@ok.io"},
      {"a@b@c.de", "b@c.de"},
      {"user@mail.example.comx1", "user@mail.example.comx"},
      {"x@y.z", std::nullopt},
      {"mail: \xC5\xBF"
       "am@\xE2\x84\xAA"
       "a.io",
       "\xC5\xBF"
       "am@\xE2\x84\xAA"
       "a.io"},                            // long s and Kelvin sign fold
      {"caf\xC3\xA9@x.io", std::nullopt},  // "é" is no letter of the pattern
  };
  for (const Case& c : cases) {
    EXPECT_EQ(emailPattern.find(c.text), c.match) << c.text;
  }
}

TEST(SafeGroupPattern, AcceptsOneToSixtyThreeCharactersFromItsAlphabet) {
  struct Case {
    std::string text;
    bool matches;
  } cases[] = {
      {"Gemini 2.5 Pro", true},
      {"a", true},
      {"Claude (Sonnet/Opus) & GPT-5 + more.", true},
      {std::string(63, 'x'), true},
      {std::string(64, 'x'), false},
      {"", false},
      {" Gemini", false},
      {"-models", false},
      {"Gemini_Pro", false},
      {"Gemini\n", false},
      {"Gemini\xC3\xA9", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(safeGroupPattern.matches(c.text), c.matches) << c.text;
  }
}

}  // namespace
}  // namespace pelloquin
