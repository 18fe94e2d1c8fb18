#pragma once
// The one way the program reads JSON from outside tools. A value is parsed
// with nlohmann/json's non-throwing SAX parser into a small tree that keeps
// every object member in document order, so that member names can be matched
// without regard to letter case with the last one winning. Integers are told
// apart from numbers written with a fraction or an exponent. Nesting deeper
// than `kMaxJsonDepth` is refused, so no later step recurses without bound.
//
// `FieldReader` reads the members of one object by the shared rules: a
// member of the wrong JSON type marks the whole read as failed, a null or
// absent string reads as empty, a null or absent array as empty, a null or
// absent scalar as absent.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace pelloquin {

inline constexpr std::size_t kMaxJsonDepth = 256;

struct JsonMember;

struct JsonValue {
  enum class Kind { Null, Boolean, Integer, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;  // Kind::Integer
  double number = 0;         // Kind::Number, and Kind::Integer as a double
  std::string text;          // Kind::String; the source text of a Kind::Number
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;  // document order, repeats kept

  bool isNull() const { return kind == Kind::Null; }
  // The last member whose name equals `name` in any ASCII letter case.
  const JsonValue* member(std::string_view name) const;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

enum class JsonExtent {
  WholeText,   // the text must hold exactly one value, white space around it allowed
  FirstValue,  // only the first value is read; whatever follows is ignored
};

Result<JsonValue> parseJson(std::string_view text, JsonExtent extent);
// Reads the first value from `in`, consuming no more than it needs (but for
// the one character after a bare top-level number).
Result<JsonValue> parseJsonValue(std::istream& in);

class FieldReader {
 public:
  // Fails at once when `value` is not an object.
  explicit FieldReader(const JsonValue& value);

  bool ok() const { return ok_; }

  std::string string(std::string_view name);
  // A string for a detail the reading does without when it cannot be had (a
  // plan's name): empty when absent, null or of another type, and never a
  // failed read, so a change in such a member cannot hide the rest.
  std::string detailString(std::string_view name);
  std::optional<bool> boolean(std::string_view name);
  std::optional<std::int64_t> integer(std::string_view name);
  std::optional<double> number(std::string_view name);  // an integer or a number
  // The member whatever its type, null included; nullptr when absent.
  const JsonValue* any(std::string_view name);
  // An object member; nullptr when absent or null.
  const JsonValue* object(std::string_view name);
  std::span<const JsonValue> array(std::string_view name);

  // Marks the read as failed (a nested read failed).
  void fail() { ok_ = false; }

 private:
  const JsonValue* present(std::string_view name);  // nullptr when absent or null
  // The member when present and of `kind` (or `alsoKind`); nullptr when
  // absent or null, and when of another kind, which fails the read.
  const JsonValue* typed(std::string_view name, JsonValue::Kind kind,
                         JsonValue::Kind alsoKind = JsonValue::Kind::Null);
  const JsonValue* object_;
  bool ok_;
};

}  // namespace pelloquin
