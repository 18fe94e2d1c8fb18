#pragma once
// The server's JSON form: compact, members in the order written, numbers in
// ECMAScript's shortest round-trip form, and strings escaped so they are safe
// inside HTML ("<", ">", "&", U+2028 and U+2029 as \u escapes; invalid UTF-8
// as U+FFFD).
#include <cstdint>
#include <string>
#include <string_view>

#include "readings/reading.h"

namespace pelloquin {

void appendJsonString(std::string& out, std::string_view text);
// ECMAScript Number::toString of a finite double (100, 37.5, 1e-7).
void appendJsonNumber(std::string& out, double value);

// Writes one JSON object member by member, in the order written. An object
// is written whole by `append`, so none is ever left open:
//
//   JsonObjectWriter::append(out, [&](JsonObjectWriter& o) {
//     o.string("binding", binding).integer("at", at);
//     o.object("rate_limits", [&](JsonObjectWriter& limits) { ... });
//   });
class JsonObjectWriter {
 public:
  // Appends an object to `out`; `fill` adds its members through the writer.
  template <class Fill>
  static void append(std::string& out, Fill&& fill) {
    JsonObjectWriter writer(out);
    fill(writer);
    out += '}';
  }

  JsonObjectWriter(const JsonObjectWriter&) = delete;
  JsonObjectWriter& operator=(const JsonObjectWriter&) = delete;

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

 private:
  explicit JsonObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  // Writes the separator and `"name":`; returns the text to write the value to.
  std::string& beginMember(std::string_view name);

  std::string& out_;
  bool empty_ = true;
};

// The word that stands for the state on the wire.
std::string_view stateWord(ReadingState state);

// A row's members: "label", "remaining", then "resetsAt" when known,
// "available" for a count row, and "level" when low or reached.
void writeRow(JsonObjectWriter& out, const Row& row);

// The body of a usage answer: one object and one line feed.
std::string viewJson(const View& view);

}  // namespace pelloquin
