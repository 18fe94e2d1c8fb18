#include "readings/json_value.h"

#include <limits>
#include <new>

#include <nlohmann/json.hpp>

#include "platform/ascii_text.h"

namespace pelloquin {
namespace {

// Builds a JsonValue from nlohmann's SAX events; containers are filled in
// place, so the stack holds pointers to the values being built.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  JsonValue root;

  bool null() override { return addValue(JsonValue{}); }
  bool boolean(bool value) override {
    JsonValue v{.kind = JsonValue::Kind::Boolean};
    v.boolean = value;
    return addValue(std::move(v));
  }
  bool number_integer(number_integer_t value) override {
    JsonValue v{.kind = JsonValue::Kind::Integer};
    v.integer = value;
    v.number = static_cast<double>(value);
    return addValue(std::move(v));
  }
  bool number_unsigned(number_unsigned_t value) override {
    if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
      // Beyond a signed 64-bit integer: still a number, but no integer we can hold.
      JsonValue v{.kind = JsonValue::Kind::Number};
      v.number = static_cast<double>(value);
      v.text = std::to_string(value);
      return addValue(std::move(v));
    }
    return number_integer(static_cast<number_integer_t>(value));
  }
  bool number_float(number_float_t value, const string_t& source) override {
    JsonValue v{.kind = JsonValue::Kind::Number};
    v.number = value;
    v.text = source;
    return addValue(std::move(v));
  }
  bool string(string_t& value) override {
    JsonValue v{.kind = JsonValue::Kind::String};
    v.text = std::move(value);
    return addValue(std::move(v));
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(JsonValue::Kind::Object); }
  bool key(string_t& name) override {
    pendingKey_ = std::move(name);
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return open(JsonValue::Kind::Array); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  JsonValue* add(JsonValue value) {
    if (stack_.empty()) {
      if (rootSet_) return nullptr;
      root = std::move(value);
      rootSet_ = true;
      return &root;
    }
    JsonValue& parent = *stack_.back();
    if (parent.kind == JsonValue::Kind::Array) {
      parent.items.push_back(std::move(value));
      return &parent.items.back();
    }
    parent.members.push_back({std::move(pendingKey_), std::move(value)});
    pendingKey_.clear();
    return &parent.members.back().value;
  }
  bool addValue(JsonValue value) { return add(std::move(value)) != nullptr; }
  bool open(JsonValue::Kind kind) {
    if (stack_.size() >= kMaxJsonDepth) return false;
    JsonValue* v = add(JsonValue{.kind = kind});
    if (!v) return false;
    stack_.push_back(v);
    return true;
  }

  std::vector<JsonValue*> stack_;
  std::string pendingKey_;
  bool rootSet_ = false;
};

Error invalidJson() {
  static const Error error = Error::make("the JSON text could not be read");
  return error;
}

template <class Input>
Result<JsonValue> runParser(Input&& input, bool strict) {
  try {
    TreeBuilder builder;
    if (!nlohmann::json::sax_parse(std::forward<Input>(input), &builder,
                                   nlohmann::json::input_format_t::json, strict)) {
      return invalidJson();
    }
    return std::move(builder.root);
  } catch (const std::exception&) {
    // Out of memory, or a stream that reports failure by throwing.
    return invalidJson();
  }
}

}  // namespace

const JsonValue* JsonValue::member(std::string_view name) const {
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (equalsIgnoringAsciiCase(it->name, name)) return &it->value;
  }
  return nullptr;
}

Result<JsonValue> parseJson(std::string_view text, JsonExtent extent) {
  return runParser(text, extent == JsonExtent::WholeText);
}

Result<JsonValue> parseJsonValue(std::istream& in) { return runParser(in, false); }

FieldReader::FieldReader(const JsonValue& value)
    : object_(&value), ok_(value.kind == JsonValue::Kind::Object) {}

const JsonValue* FieldReader::any(std::string_view name) {
  return ok_ ? object_->member(name) : nullptr;
}

const JsonValue* FieldReader::present(std::string_view name) {
  const JsonValue* v = any(name);
  return (v && !v->isNull()) ? v : nullptr;
}

const JsonValue* FieldReader::typed(std::string_view name, JsonValue::Kind kind,
                                    JsonValue::Kind alsoKind) {
  const JsonValue* v = present(name);
  if (!v || v->kind == kind || v->kind == alsoKind) return v;
  ok_ = false;
  return nullptr;
}

std::string FieldReader::string(std::string_view name) {
  const JsonValue* v = typed(name, JsonValue::Kind::String);
  return v ? v->text : std::string();
}

std::string FieldReader::detailString(std::string_view name) {
  const JsonValue* v = present(name);
  return v && v->kind == JsonValue::Kind::String ? v->text : std::string();
}

std::optional<bool> FieldReader::boolean(std::string_view name) {
  const JsonValue* v = typed(name, JsonValue::Kind::Boolean);
  return v ? std::optional<bool>(v->boolean) : std::nullopt;
}

std::optional<std::int64_t> FieldReader::integer(std::string_view name) {
  const JsonValue* v = typed(name, JsonValue::Kind::Integer);
  return v ? std::optional<std::int64_t>(v->integer) : std::nullopt;
}

std::optional<double> FieldReader::number(std::string_view name) {
  const JsonValue* v = typed(name, JsonValue::Kind::Integer, JsonValue::Kind::Number);
  return v ? std::optional<double>(v->number) : std::nullopt;
}

const JsonValue* FieldReader::object(std::string_view name) {
  return typed(name, JsonValue::Kind::Object);
}

std::span<const JsonValue> FieldReader::array(std::string_view name) {
  const JsonValue* v = typed(name, JsonValue::Kind::Array);
  return v ? std::span<const JsonValue>(v->items) : std::span<const JsonValue>();
}

}  // namespace pelloquin
