#include <gtest/gtest.h>

#include <sstream>

#include "readings/json_value.h"
#include "readings/json_writer.h"

namespace pelloquin {
namespace {

// Compact JSON text of a parsed value, members in document order: what the
// parser kept, written back out.
void appendRaw(std::string& out, const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::Null:
      out += "null";
      break;
    case JsonValue::Kind::Boolean:
      out += value.boolean ? "true" : "false";
      break;
    case JsonValue::Kind::Integer:
      out += std::to_string(value.integer);
      break;
    case JsonValue::Kind::Number:
      out += value.text;
      break;
    case JsonValue::Kind::String:
      appendJsonString(out, value.text);
      break;
    case JsonValue::Kind::Array:
      out += '[';
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        if (i > 0) out += ',';
        appendRaw(out, value.items[i]);
      }
      out += ']';
      break;
    case JsonValue::Kind::Object:
      out += '{';
      for (std::size_t i = 0; i < value.members.size(); ++i) {
        if (i > 0) out += ',';
        appendJsonString(out, value.members[i].name);
        out += ':';
        appendRaw(out, value.members[i].value);
      }
      out += '}';
      break;
  }
}

std::string rawJson(const JsonValue& value) {
  std::string out;
  appendRaw(out, value);
  return out;
}

TEST(JsonValue, WholeTextRefusesAnythingAfterTheValueButFirstValueIgnoresIt) {
  EXPECT_TRUE(parseJson(" {\"a\":1} \n", JsonExtent::WholeText).ok());
  EXPECT_FALSE(parseJson("{\"a\":1} x", JsonExtent::WholeText).ok());
  EXPECT_FALSE(parseJson("{\"a\":1}{}", JsonExtent::WholeText).ok());
  EXPECT_TRUE(parseJson("{\"a\":1} x", JsonExtent::FirstValue).ok());
  EXPECT_TRUE(parseJson("{\"a\":1}{\"b\"", JsonExtent::FirstValue).ok());
  for (const char* bad : {"", "   ", "{\"a\":", "{'a':1}", "[1,]", "nul", "\"\xff\""}) {
    EXPECT_FALSE(parseJson(bad, JsonExtent::FirstValue).ok()) << bad;
  }
}

TEST(JsonValue, MatchesNamesInAnyCaseAndTheLastInDocumentOrderWins) {
  Result<JsonValue> v =
      parseJson(R"({"status":"a","STATUS":"b","Other":1,"Status":"c"})", JsonExtent::WholeText);
  ASSERT_TRUE(v.ok());
  FieldReader fields(*v);
  EXPECT_EQ(fields.string("status"), "c");
  // An exact-case repeat earlier in the document does not win over a later spelling.
  Result<JsonValue> w = parseJson(R"({"a":1,"A":2,"a":3,"A":4})", JsonExtent::WholeText);
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(FieldReader(*w).integer("a"), 4);
}

TEST(JsonValue, TellsIntegersFromNumbersWithAFractionOrExponent) {
  struct Case {
    const char* text;
    bool integerOk;
    std::optional<double> number;
  } cases[] = {
      {R"({"v":12})", true, 12},
      {R"({"v":-3})", true, -3},
      {R"({"v":1.0})", false, 1.0},
      {R"({"v":1e2})", false, 100},
      {R"({"v":12345678901234567890})", false, 12345678901234567890.0},  // beyond int64
      {R"({"v":"12"})", false, std::nullopt},
  };
  for (const Case& c : cases) {
    Result<JsonValue> v = parseJson(c.text, JsonExtent::WholeText);
    ASSERT_TRUE(v.ok()) << c.text;
    FieldReader asInteger(*v);
    (void)asInteger.integer("v");
    EXPECT_EQ(asInteger.ok(), c.integerOk) << c.text;
    FieldReader asNumber(*v);
    std::optional<double> n = asNumber.number("v");
    EXPECT_EQ(asNumber.ok(), c.number.has_value()) << c.text;
    if (c.number) {
      EXPECT_EQ(n, c.number) << c.text;
    }
  }
}

TEST(JsonValue, NullAndAbsentReadAsEmptyAndWrongTypesFailTheRead) {
  Result<JsonValue> v =
      parseJson(R"({"s":null,"a":null,"n":null,"o":null,"b":true})", JsonExtent::WholeText);
  ASSERT_TRUE(v.ok());
  FieldReader fields(*v);
  EXPECT_EQ(fields.string("s"), "");
  EXPECT_TRUE(fields.array("a").empty());
  EXPECT_TRUE(fields.array("missing").empty());
  EXPECT_EQ(fields.number("n"), std::nullopt);
  EXPECT_EQ(fields.object("o"), nullptr);
  ASSERT_NE(fields.any("o"), nullptr);  // null is still present to `any`
  EXPECT_EQ(fields.any("missing"), nullptr);
  EXPECT_TRUE(fields.ok());
  (void)fields.string("b");
  EXPECT_FALSE(fields.ok());

  Result<JsonValue> array = parseJson("[1]", JsonExtent::WholeText);
  ASSERT_TRUE(array.ok());
  EXPECT_FALSE(FieldReader(*array).ok());
}

TEST(JsonValue, RawTextKeepsMembersInOrderAndNumbersAsWritten) {
  const char* text = R"({"b":1.50,"a":[true,null,{"x":"<\u00e9>"}],"b":-7,"big":1e400})";
  // 1e400 is no finite number: refused by the parser.
  EXPECT_FALSE(parseJson(text, JsonExtent::WholeText).ok());
  Result<JsonValue> v =
      parseJson(R"({"b":1.50,"a":[true,null,{"x":"<\u00e9>"}],"b":-7})", JsonExtent::WholeText);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(rawJson(*v),
            "{\"b\":1.50,\"a\":[true,null,{\"x\":\"\\u003c\xc3\xa9\\u003e\"}],\"b\":-7}");
  Result<JsonValue> again = parseJson(rawJson(*v), JsonExtent::WholeText);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(rawJson(*again), rawJson(*v));
}

TEST(JsonValue, RefusesNestingBeyondTheDepthLimitWithoutRecursing) {
  std::string deep(kMaxJsonDepth, '[');
  deep += std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(parseJson(deep, JsonExtent::WholeText).ok());
  std::string tooDeep(1 << 20, '[');
  EXPECT_FALSE(parseJson(tooDeep, JsonExtent::FirstValue).ok());
}

TEST(JsonValue, StreamReadsValuesOneAfterAnother) {
  std::istringstream in("{\"id\":1}\n{\"id\":2} [3]");
  Result<JsonValue> first = parseJsonValue(in);
  Result<JsonValue> second = parseJsonValue(in);
  Result<JsonValue> third = parseJsonValue(in);
  ASSERT_TRUE(first.ok() && second.ok() && third.ok());
  EXPECT_EQ(rawJson(*first), "{\"id\":1}");
  EXPECT_EQ(rawJson(*second), "{\"id\":2}");
  EXPECT_EQ(rawJson(*third), "[3]");
  EXPECT_FALSE(parseJsonValue(in).ok());
}

}  // namespace
}  // namespace pelloquin
