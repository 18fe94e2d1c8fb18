/*
 * Reduces known readings to short desktop texts. Each ready tool contributes its lowest row as one
 * tooltip line, and the row nearest its limit across those tools sets the level, percentage and
 * used share. Notices are worded from a single crossing, with the same figure and reset helpers.
 * Nothing is kept between calls, and the current time comes in as an argument.
 */
#include "dashboard/desktop_texts.h"

#include <algorithm>

#include "platform/utf.h"

namespace pelloquin {
namespace {

struct ToolLine {
  std::string figure;  // "Codex 18% left"
  std::string reset;   // " · resets in 1h 20m", or empty
};

// Bytes would overcount: "·" takes two in UTF-8 but is one UTF-16 unit.
std::size_t utf16Length(std::string_view text) { return utf8ToUtf16(text).size(); }

std::string joinLines(const std::vector<ToolLine>& lines) {
  std::string out;
  for (const ToolLine& line : lines) {
    if (!out.empty()) out += '\n';
    out += line.figure + line.reset;
  }
  return out;
}

// The lines within the limit: reset times go first, from the last line up;
// then the text is cut with an ellipsis.
std::string fitTooltip(std::vector<ToolLine> lines) {
  std::string text = joinLines(lines);
  for (auto line = lines.rbegin(); line != lines.rend() && utf16Length(text) > kTooltipLimit;
       ++line) {
    line->reset.clear();
    text = joinLines(lines);
  }
  if (utf16Length(text) <= kTooltipLimit) return text;
  // Keeps 126 units, leaving the last of the 127 for the ellipsis, which is a single unit.
  std::u16string cut = utf8ToUtf16(text).substr(0, kTooltipLimit - 1);
  // A high surrogate at the end has lost its other half to the cut, so it goes too.
  if (!cut.empty() && cut.back() >= 0xD800 && cut.back() <= 0xDBFF) cut.pop_back();
  return utf16ToUtf8(cut) + "…";
}

std::string resetPart(const Row& row, std::int64_t now, std::string_view separator) {
  // 0 means no reset time; like a reset already due, it gives an empty text without a stray
  // separator.
  if (row.resetsAt == 0) return "";
  std::string text = resetsInText(row.resetsAt - now);
  return text.empty() ? "" : std::string(separator) + text;
}

}  // namespace

std::string resetsInText(std::int64_t seconds) {
  // Rounds up: 4741 seconds give 4800 / 60 = 80 minutes, shown as "1h 20m", and 1 second still
  // gives "1m".
  std::int64_t minutes = seconds > 0 ? (seconds + 59) / 60 : 0;
  if (minutes <= 0) return "";
  std::int64_t days = minutes / 1440;
  std::int64_t hours = minutes / 60 % 24;
  std::int64_t rest = minutes % 60;
  // The two largest units, the second only when not 0.
  std::string text = "resets in ";
  const std::size_t lead = text.size();
  auto unit = [&](std::int64_t value, char name) {
    if (text.size() > lead) text += ' ';
    text += std::to_string(value);
    text += name;
  };
  // With days shown, minutes are dropped: 1530 minutes become "1d 1h", and 1445 become just "1d".
  if (days) {
    unit(days, 'd');
    if (hours) unit(hours, 'h');
  } else if (hours) {
    unit(hours, 'h');
    if (rest) unit(rest, 'm');
  } else {
    unit(rest, 'm');
  }
  return text;
}

DesktopSummary summarizeForDesktop(const std::vector<KnownTool>& tools, std::int64_t now) {
  DesktopSummary summary;
  const Row* nearest = nullptr;
  std::vector<ToolLine> lines;
  for (const KnownTool& tool : tools) {
    if (!tool.view || tool.view->reading.state != ReadingState::Ready) continue;
    const Row* lowest = lowestRow(tool.view->reading);
    if (!lowest) continue;
    if (!nearest || nearerLimit(*lowest, *nearest)) nearest = lowest;
    lines.push_back({.figure = tool.name + " " + figureText(*lowest) + " left",
                     .reset = resetPart(*lowest, now, " · ")});
  }
  if (!nearest) return summary;
  summary.level = rowLevel(*nearest);
  summary.percentLeft = wholePercentLeft(*nearest);
  // A row with `available` set is not measured by `remaining` here, so its share is all or
  // nothing.
  if (nearest->available) {
    summary.usedShare = summary.level == Level::Reached ? 1 : 0;
  } else {
    // With 18 remaining, the share is (100 - 18) / 100 = 0.82.
    summary.usedShare = std::clamp((100 - nearest->remaining) / 100, 0.0, 1.0);
  }
  summary.tooltip = fitTooltip(std::move(lines));
  return summary;
}

DesktopNote noteFor(const Crossing& crossing, std::string_view toolName, std::int64_t now) {
  DesktopNote note{.title = std::string(toolName), .toolId = crossing.tool};
  const Row& row = crossing.row;
  switch (crossing.kind) {
    case CrossingKind::Low:
      note.text =
          row.label + " running low: " + figureText(row) + " left" + resetPart(row, now, ", ");
      note.level = Level::Low;
      break;
    case CrossingKind::Reached:
      note.text = row.label + " reached" + resetPart(row, now, ", ");
      note.level = Level::Reached;
      break;
    case CrossingKind::Reset:
      note.text = row.label + " has reset";
      note.level = Level::Normal;
      break;
  }
  return note;
}

}  // namespace pelloquin
