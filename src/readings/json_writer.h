#pragma once
// The server's JSON form: compact, members in the order written, numbers in
// ECMAScript's shortest round-trip form, and strings escaped so they are safe
// inside HTML ("<", ">", "&", U+2028 and U+2029 as \u escapes; invalid UTF-8
// as U+FFFD).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "readings/reading.h"

namespace pelloquin {

void appendJsonString(std::string& out, std::string_view text);
// ECMAScript Number::toString of a finite double (100, 37.5, 1e-7).
void appendJsonNumber(std::string& out, double value);

// The word that stands for the state on the wire.
std::string_view stateWord(ReadingState state);

// The body of a usage answer: one object and one line feed.
std::string viewJson(const View& view);

// The body of a tools answer: one object of tool id to installed, keys in
// ascending order, and one line feed.
std::string installedToolsJson(const std::map<std::string, bool, std::less<>>& installed);

}  // namespace pelloquin
