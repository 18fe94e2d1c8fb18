#include "providers/statusline.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/console.h"
#include "providers/claude_identity.h"
#include "providers/claude_provider.h"
#include "providers/claude_snapshot.h"
#include "providers/statusline_follow_up.h"
#include "readings/json_value.h"

namespace pelloquin {
namespace {

// What the input has brought so far, shared with the thread that reads it.
struct Arrived {
  std::mutex mutex;
  std::condition_variable changed;
  std::string bytes;
  bool ended = false;  // the end of the input, a read error, or the size limit
};

struct ReadInput {
  std::string bytes;
  bool ended = false;
  bool complete = false;  // a whole first value has come
};

// Reads the input into `arrived` until its end, a read error or `limit`.
void readInto(Arrived& arrived, const StatuslineInput& in, std::size_t limit) {
  char piece[16384];
  std::size_t held = 0;
  for (;;) {
    Result<std::size_t> got = in.read(std::span<char>(piece, std::min(sizeof piece, limit - held)));
    std::lock_guard lock(arrived.mutex);
    if (!got || *got == 0) {
      arrived.ended = true;
    } else {
      arrived.bytes.append(piece, *got);
      held += *got;
      arrived.ended = held >= limit;
    }
    arrived.changed.notify_all();
    if (arrived.ended) return;
  }
}

// At most `limit` bytes of the input, until its end, until its first JSON
// value is complete, or until the input's patience has passed, whichever
// comes first. Claude Code closes the input after its one line, but a caller
// that leaves it open, or keeps sending, must not hold the line back.
ReadInput readInput(const StatuslineInput& in, std::size_t limit) {
  auto arrived = std::make_shared<Arrived>();
  std::thread reader([arrived, in, limit] { readInto(*arrived, in, limit); });

  ReadInput result;
  const auto giveUp = std::chrono::steady_clock::now() + in.patience;
  std::size_t looked = 0;
  std::unique_lock lock(arrived->mutex);
  for (;;) {
    bool woke = arrived->changed.wait_until(
        lock, giveUp, [&] { return arrived->ended || arrived->bytes.size() > looked; });
    result.bytes = arrived->bytes;
    result.ended = arrived->ended;
    if (!woke || result.ended) break;
    looked = result.bytes.size();
    lock.unlock();
    result.complete = holdsWholeStatuslineValue(result.bytes);
    lock.lock();
    // New bytes keep the wait's condition true: the deadline is checked here.
    if (result.complete || std::chrono::steady_clock::now() >= giveUp) break;
  }
  lock.unlock();
  if (in.mayOutliveCall) {
    reader.detach();  // still blocked in a read of an input left open
  } else {
    reader.join();
  }
  return result;
}

std::string summaryLine(const std::vector<Row>& found) {
  if (found.empty()) return "Pelloquin \u00b7 awaiting usage\n";
  std::string line;
  for (const Row& row : found) {
    if (!line.empty()) line += "  \u00b7  ";
    line += row.label + ": " + roundedPercent(row.remaining) + "% left";
  }
  return line + "\n";
}

void print(std::ostream& out, const std::string& line) {
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.flush();  // a failed write is not our caller's concern
}

}  // namespace

StatuslineOutcome claudeStatusline(const StatuslineInput& in, std::ostream& out,
                                   const ClaudeSources& sources) {
  StatuslineOutcome outcome;
  try {
    ReadInput input = readInput(in, kStatuslineInputLimit);
    if (!input.ended && !input.complete) {
      print(out, summaryLine({}));
      outcome.printed = true;
      outcome.error = Error::make("the input brought no complete value in time");
      return outcome;
    }
    Result<ClaudeLimits> limits = decodeStatuslineInput(input.bytes);
    if (!limits) {
      outcome.error = limits.error();
      return outcome;
    }

    const ReceivedUsage usage{.limits = *limits, .atMicros = sources.nowMicros()};
    std::vector<Row> found = claudeLimitRows(*limits, usage.atMicros / kMicrosPerSecond);
    // The follow-up is started before the line goes out: Claude Code may end
    // this process at any moment once it has the line, and the line shows
    // only when the process exits anyway.
    if (!found.empty() && sources.startFollowUp) {
      Error startFailure = sources.startFollowUp(followUpArguments(usage));
      outcome.followUpStarted = !startFailure.failed();
    }
    print(out, summaryLine(found));
    outcome.printed = true;
    if (found.empty() || outcome.followUpStarted) return outcome;
    outcome.error = recordClaudeUsage(usage, sources);
  } catch (const std::exception&) {
    outcome.error = Error::make("the status line failed");
  }
  return outcome;
}

StatuslineOutcome claudeStatusline(std::istream& in, std::ostream& out,
                                   const ClaudeSources& sources) {
  // One byte at a time, then whatever the stream already holds: a read never
  // waits for more than has come.
  StatuslineInput pieces{.read = [&in](std::span<char> buffer) -> Result<std::size_t> {
    if (buffer.empty() || !in.get(buffer[0])) return std::size_t{0};
    std::streamsize more =
        in.readsome(buffer.data() + 1, static_cast<std::streamsize>(buffer.size() - 1));
    return static_cast<std::size_t>(1 + std::max<std::streamsize>(more, 0));
  }};
  return claudeStatusline(pieces, out, sources);
}

StatuslineOutcome claudeStatusline(std::ostream& out) {
  return claudeStatusline(StatuslineInput{.read = readStandardInput, .mayOutliveCall = true}, out,
                          ClaudeSources::real());
}

}  // namespace pelloquin
