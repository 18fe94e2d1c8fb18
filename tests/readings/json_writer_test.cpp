#include <gtest/gtest.h>

#include <cmath>

#include "readings/json_writer.h"

namespace pelloquin {
namespace {

std::string number(double v) {
  std::string out;
  appendJsonNumber(out, v);
  return out;
}

std::string string(std::string_view s) {
  std::string out;
  appendJsonString(out, s);
  return out;
}

TEST(JsonNumber, FollowsTheEcmaScriptNumberForm) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {100, "100"},       {0, "0"},
      {-0.0, "0"},        {37.5, "37.5"},
      {12.345, "12.345"}, {0.000001, "0.000001"},
      {1e-7, "1e-7"},     {0.1 + 0.2, "0.30000000000000004"},
      {58, "58"},         {99.99999999999999, "99.99999999999999"},
      {1e21, "1e+21"},    {123456789012345680000.0, "123456789012345680000"},
      {2.5e-7, "2.5e-7"}, {-3.25, "-3.25"},
      {0.5, "0.5"},       {40.00000000000001, "40.00000000000001"},
  };
  for (const Case& c : cases) EXPECT_EQ(number(c.value), c.text) << c.text;
}

TEST(JsonString, EscapesHtmlSensitiveCharactersAndSeparators) {
  EXPECT_EQ(string("a<b>&c"), "\"a\\u003cb\\u003e\\u0026c\"");
  EXPECT_EQ(string("\u2028\u2029"), "\"\\u2028\\u2029\"");
  EXPECT_EQ(string("q\"\\\n\t\x01"), "\"q\\\"\\\\\\n\\t\\u0001\"");
  EXPECT_EQ(string("Gemini \u00b7 5-hour window"), "\"Gemini \u00b7 5-hour window\"");
  EXPECT_EQ(string("bad\xff"), "\"bad\xEF\xBF\xBD\"");
}

TEST(JsonObjectWriter, WritesMembersInOrderWithTheWritersOwnForms) {
  std::string out = "prefix ";
  JsonObjectWriter::append(out, [](JsonObjectWriter& o) {
    o.string("name", "a<\"b\">").integer("at", -1700000000).number("used", 37.5);
    o.number("nan", std::nan("")).boolean("yes", true).boolean("no", false).null("none");
    o.object("nested", [](JsonObjectWriter& inner) {
      inner.object("empty", [](JsonObjectWriter&) {}).integer("after", 0);
    });
    o.array("list", [](JsonArrayWriter& list) {
      list.object([](JsonObjectWriter& first) { first.integer("n", 1); });
      list.object([](JsonObjectWriter&) {});
    });
    o.array("nothing", [](JsonArrayWriter&) {});
    o.string("q\"&", "");
  });
  EXPECT_EQ(out,
            "prefix {\"name\":\"a\\u003c\\\"b\\\"\\u003e\",\"at\":-1700000000,\"used\":37.5,"
            "\"nan\":null,\"yes\":true,\"no\":false,\"none\":null,"
            "\"nested\":{\"empty\":{},\"after\":0},\"list\":[{\"n\":1},{}],\"nothing\":[],"
            "\"q\\\"\\u0026\":\"\"}");

  std::string empty;
  JsonObjectWriter::append(empty, [](JsonObjectWriter&) {});
  EXPECT_EQ(empty, "{}");
}

}  // namespace
}  // namespace pelloquin
