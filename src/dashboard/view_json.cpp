#include "dashboard/view_json.h"

#include "readings/levels.h"

namespace pelloquin {

std::string_view stateWord(ReadingState state) {
  switch (state) {
    case ReadingState::Ready:
      return "ready";
    case ReadingState::Unavailable:
      return "unavailable";
    case ReadingState::SignedOut:
      return "signedOut";
    case ReadingState::Missing:
      return "missing";
    case ReadingState::Error:
      break;
  }
  return "error";
}

void writeRow(JsonObjectWriter& out, const Row& row) {
  out.string("label", row.label).number("remaining", row.remaining);
  if (row.resetsAt != 0) out.integer("resetsAt", row.resetsAt);
  if (row.available) out.integer("available", *row.available);
  std::string_view level = levelWord(rowLevel(row));
  if (!level.empty()) out.string("level", level);
}

std::string viewJson(const View& view) {
  const Reading& r = view.reading;
  std::string out;
  JsonObjectWriter::append(out, [&](JsonObjectWriter& o) {
    o.string("state", stateWord(r.state));
    if (!r.rows.empty()) {
      o.array("rows", [&](JsonArrayWriter& rows) {
        for (const Row& row : r.rows) rows.object([&](JsonObjectWriter& w) { writeRow(w, row); });
      });
    }
    if (r.checkedAt != 0) o.integer("checkedAt", r.checkedAt);
    if (!view.accountTag.empty()) o.string("accountTag", view.accountTag);
    if (!r.plan.empty()) o.string("plan", r.plan);
    if (r.credits) {
      o.object("credits", [&](JsonObjectWriter& credits) {
        if (!r.credits->balance.empty()) credits.string("balance", r.credits->balance);
        credits.boolean("unlimited", r.credits->unlimited);
      });
    }
  });
  out += '\n';
  return out;
}

}  // namespace pelloquin
