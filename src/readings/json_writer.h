#pragma once
// The server's JSON form: compact, members in the order written, numbers in
// ECMAScript's shortest round-trip form, and strings escaped so they are safe
// inside HTML ("<", ">", "&", U+2028 and U+2029 as \u escapes; invalid UTF-8
// as U+FFFD).
#include <cstdint>
#include <string>
#include <string_view>

namespace pelloquin {

void appendJsonString(std::string& out, std::string_view text);
// ECMAScript Number::toString of a finite double (100, 37.5, 1e-7).
void appendJsonNumber(std::string& out, double value);

class JsonArrayWriter;

// What the object and the array writer share: the text they write to, and
// the separator before every item but the first.
class JsonScope {
 public:
  JsonScope(const JsonScope&) = delete;
  JsonScope& operator=(const JsonScope&) = delete;

 protected:
  JsonScope(std::string& out, char open) : out_(out) { out_ += open; }
  // Opens a `Writer` on `out`, lets `fill` add its items, and closes it.
  template <class Writer, class Fill>
  static void appendWhole(std::string& out, char close, Fill&& fill) {
    Writer writer(out);
    fill(writer);
    out += close;
  }
  // Writes the separator; returns the text to write the item to.
  std::string& beginItem();

  std::string& out_;

 private:
  bool empty_ = true;
};

// Writes one JSON object member by member, in the order written. An object
// (or an array) is written whole by `append`, so none is ever left open:
//
//   JsonObjectWriter::append(out, [&](JsonObjectWriter& o) {
//     o.string("binding", binding).integer("at", at);
//     o.object("rate_limits", [&](JsonObjectWriter& limits) { ... });
//     o.array("rows", [&](JsonArrayWriter& rows) { rows.object(...); });
//   });
class JsonObjectWriter : public JsonScope {
 public:
  // Appends an object to `out`; `fill` adds its members through the writer.
  template <class Fill>
  static void append(std::string& out, Fill&& fill) {
    appendWhole<JsonObjectWriter>(out, '}', fill);
  }

  JsonObjectWriter& string(std::string_view name, std::string_view value);
  JsonObjectWriter& number(std::string_view name, double value);  // as appendJsonNumber
  JsonObjectWriter& integer(std::string_view name, std::int64_t value);
  JsonObjectWriter& boolean(std::string_view name, bool value);
  JsonObjectWriter& null(std::string_view name);
  // A member that is an object of its own, filled as by `append`.
  template <class Fill>
  JsonObjectWriter& object(std::string_view name, Fill&& fill) {
    append(beginMember(name), fill);
    return *this;
  }
  // A member that is an array, filled element by element as by
  // JsonArrayWriter::append.
  template <class Fill>
  JsonObjectWriter& array(std::string_view name, Fill&& fill);

 private:
  friend class JsonScope;
  explicit JsonObjectWriter(std::string& out) : JsonScope(out, '{') {}
  // Writes the separator and `"name":`; returns the text to write the value to.
  std::string& beginMember(std::string_view name);
};

// Writes one JSON array element by element, in the order written.
class JsonArrayWriter : public JsonScope {
 public:
  // Appends an array to `out`; `fill` adds its elements through the writer.
  template <class Fill>
  static void append(std::string& out, Fill&& fill) {
    appendWhole<JsonArrayWriter>(out, ']', fill);
  }

  // An element that is an object, filled as by JsonObjectWriter::append.
  template <class Fill>
  JsonArrayWriter& object(Fill&& fill) {
    JsonObjectWriter::append(beginItem(), fill);
    return *this;
  }

 private:
  friend class JsonScope;
  explicit JsonArrayWriter(std::string& out) : JsonScope(out, '[') {}
};

template <class Fill>
JsonObjectWriter& JsonObjectWriter::array(std::string_view name, Fill&& fill) {
  JsonArrayWriter::append(beginMember(name), fill);
  return *this;
}

}  // namespace pelloquin
