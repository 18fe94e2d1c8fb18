/*
 * Writes the recorded views as one JSON text, working out each tool's level and lowest row from
 * its stored reading at the time of the call.
 */
#include "dashboard/glance_json.h"

#include "dashboard/view_json.h"
#include "readings/levels.h"

namespace pelloquin {
namespace {

void writeTool(JsonObjectWriter& out, const KnownTool& tool) {
  out.string("id", tool.id);
  if (!tool.view) return;
  const Reading& reading = tool.view->reading;
  out.string("state", stateWord(reading.state));
  if (reading.checkedAt != 0) out.integer("checkedAt", reading.checkedAt);
  std::string_view level = levelWord(readingLevel(reading));
  if (!level.empty()) out.string("level", level);
  // A reading with no row to pick, such as one whose rows were dropped in wrapping, leaves the key
  // out instead of writing a null.
  if (const Row* lowest = lowestRow(reading)) {
    out.object("lowest", [&](JsonObjectWriter& row) { writeRow(row, *lowest); });
  }
}

}  // namespace

std::string glanceJson(const std::vector<KnownTool>& tools) {
  std::string out;
  JsonObjectWriter::append(out, [&](JsonObjectWriter& glance) {
    glance.array("tools", [&](JsonArrayWriter& list) {
      for (const KnownTool& tool : tools) {
        list.object([&](JsonObjectWriter& entry) { writeTool(entry, tool); });
      }
    });
  });
  out += '\n';
  return out;
}

}  // namespace pelloquin
