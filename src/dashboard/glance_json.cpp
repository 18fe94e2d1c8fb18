#include "dashboard/glance_json.h"

#include "readings/json_writer.h"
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
  if (const Row* lowest = lowestRow(reading)) {
    out.object("lowest", [&](JsonObjectWriter& row) { writeRow(row, *lowest); });
  }
}

}  // namespace

std::string glanceJson(const std::vector<KnownTool>& tools) {
  std::string out = "{\"tools\":[";
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (i > 0) out += ',';
    JsonObjectWriter::append(out, [&](JsonObjectWriter& o) { writeTool(o, tools[i]); });
  }
  out += "]}\n";
  return out;
}

}  // namespace pelloquin
