#pragma once
// The wire form of a view, the body of a usage answer: one compact JSON
// object and one line feed. Members in order, each only when it has a value:
// "state", "rows", "checkedAt", "accountTag", "plan", "credits". A member a
// page does not know is one it passes over, so members are only ever added
// at the end.
#include <string>
#include <string_view>

#include "dashboard/envelope.h"
#include "readings/json_writer.h"

namespace pelloquin {

// The word that stands for the state on the wire.
std::string_view stateWord(ReadingState state);

// A row's members: "label", "remaining", then "resetsAt" when known,
// "available" for a count row, and "level" when low or reached.
void writeRow(JsonObjectWriter& out, const Row& row);

std::string viewJson(const View& view);

}  // namespace pelloquin
