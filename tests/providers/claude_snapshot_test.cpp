#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <thread>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/regular_file.h"
#include "providers/claude_snapshot.h"
#include "support/temp_folder.h"

namespace pelloquin {
namespace {

constexpr std::int64_t kSnapshotNow = 1'750'000'000;

ClaudeWindow window(std::optional<double> used, std::int64_t reset) {
  return {.used = used, .reset = reset};
}

// Claude Code's used percentage is utilisation times 100: float noise, and
// over 100 once the user is past the limit, which leaves nothing (0 %).
TEST(ClaudeSnapshotRows, KeepsRunningWindowsWithAUsedPercentFromZeroUp) {
  struct Case {
    const char* name;
    std::optional<ClaudeWindow> w;
    std::optional<double> remaining;  // of the one row, or no row
  } cases[] = {
      {"absent", std::nullopt, std::nullopt},
      {"used 42, resets later", window(42, kSnapshotNow + 60), 58},
      {"used 100", window(100, kSnapshotNow + 60), 0},
      {"used 0, no reset time", window(0, 0), 100},
      {"used 12.5", window(12.5, 0), 87.5},
      {"used 14 with float noise", window(14.000000000000002, 0), 100 - 14.000000000000002},
      {"used 100.5", window(100.5, kSnapshotNow + 60), 0},
      {"used 105", window(105, kSnapshotNow + 60), 0},
      {"used -1", window(-1, kSnapshotNow + 60), std::nullopt},
      {"used -0.001", window(-0.001, 0), std::nullopt},
      {"used infinite", window(std::numeric_limits<double>::infinity(), 0), std::nullopt},
      {"used NaN", window(std::numeric_limits<double>::quiet_NaN(), 0), std::nullopt},
      {"used null", window(std::nullopt, kSnapshotNow + 60), std::nullopt},
      {"resets now", window(10, kSnapshotNow), std::nullopt},
      {"reset passed", window(10, kSnapshotNow - 1), std::nullopt},
      {"reset negative", window(10, -5), std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<Row> found = claudeLimitRows({.fiveHour = c.w}, kSnapshotNow);
    ASSERT_EQ(found.size(), c.remaining ? 1u : 0u) << c.name;
    if (c.remaining) {
      EXPECT_EQ(found[0],
                (Row{.label = "5-hour limit", .remaining = *c.remaining, .resetsAt = c.w->reset}))
          << c.name;
    }
  }
  std::vector<Row> both = claudeLimitRows(
      {.fiveHour = window(42, kSnapshotNow + 60), .sevenDay = window(10, 0)}, kSnapshotNow);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1], (Row{.label = "Weekly limit", .remaining = 90, .resetsAt = 0}));
}

TEST(ClaudeSnapshotRead, CountsOnlyASnapshotOfTheSameAccount) {
  const ClaudeSnapshot base{.binding = "b",
                            .at = kSnapshotNow - 900,
                            .limits = {.fiveHour = window(42, kSnapshotNow + 60)}};
  Reading ready = snapshotReading(base, "b", kSnapshotNow);
  EXPECT_EQ(
      ready,
      (Reading{.state = ReadingState::Ready,
               .account = "b",
               .rows = {{.label = "5-hour limit", .remaining = 58, .resetsAt = kSnapshotNow + 60}},
               .checkedAt = kSnapshotNow - 900}));
  struct Case {
    const char* name;
    std::int64_t at;
    std::string written, current;
    ClaudeLimits limits;
  } stale[] = {
      {"from the future", kSnapshotNow + 1, "b", "b", base.limits},
      {"another account", kSnapshotNow, "other", "b", base.limits},
      {"another account, long ago", kSnapshotNow - 86400, "other", "b", base.limits},
      {"no binding now", kSnapshotNow, "", "", base.limits},
      {"every window reset since",
       kSnapshotNow - 10,
       "b",
       "b",
       {.fiveHour = window(42, kSnapshotNow - 5)}},
      {"only a window without a reset time, 901 seconds old",
       kSnapshotNow - 901,
       "b",
       "b",
       {.sevenDay = window(10, 0)}},
  };
  // Over the limit the provider shows the window as used up, as the hook does.
  EXPECT_EQ(
      snapshotReading({.binding = "b", .at = kSnapshotNow, .limits = {.sevenDay = window(105, 0)}},
                      "b", kSnapshotNow)
          .rows,
      (std::vector<Row>{{.label = "Weekly limit", .remaining = 0, .resetsAt = 0}}));
  for (const Case& c : stale) {
    EXPECT_EQ(snapshotReading({.binding = c.written, .at = c.at, .limits = c.limits}, c.current,
                              kSnapshotNow),
              (Reading{.state = ReadingState::Unavailable, .account = c.current}))
        << c.name;
  }
}

// A reading taken before the night still holds in the morning for every
// window that has not reset since; its check time stays the snapshot's, so
// the page can say how old the figures are.
TEST(ClaudeSnapshotRead, KeepsAnOldSnapshotsWindowsUntilTheirOwnReset) {
  const Row fiveHour{.label = "5-hour limit", .remaining = 58, .resetsAt = kSnapshotNow + 60};
  const Row weekly{.label = "Weekly limit", .remaining = 90, .resetsAt = kSnapshotNow + 86400};
  const Row weeklyUntimed{.label = "Weekly limit", .remaining = 90, .resetsAt = 0};
  struct Case {
    const char* name;
    std::int64_t age;
    ClaudeLimits limits;
    std::vector<Row> rows;
  } cases[] = {
      {"40 minutes old, both running",
       2400,
       {.fiveHour = window(42, kSnapshotNow + 60), .sevenDay = window(10, kSnapshotNow + 86400)},
       {fiveHour, weekly}},
      {"a day old, the five-hour window reset since",
       86400,
       {.fiveHour = window(42, kSnapshotNow - 1), .sevenDay = window(10, kSnapshotNow + 86400)},
       {weekly}},
      {"a window without a reset time at 900 seconds",
       900,
       {.fiveHour = window(42, kSnapshotNow + 60), .sevenDay = window(10, 0)},
       {fiveHour, weeklyUntimed}},
      {"a window without a reset time at 901 seconds",
       901,
       {.fiveHour = window(42, kSnapshotNow + 60), .sevenDay = window(10, 0)},
       {fiveHour}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(snapshotReading({.binding = "b", .at = kSnapshotNow - c.age, .limits = c.limits}, "b",
                              kSnapshotNow),
              (Reading{.state = ReadingState::Ready,
                       .account = "b",
                       .rows = c.rows,
                       .checkedAt = kSnapshotNow - c.age}))
        << c.name;
  }
}

// Without a microsecond the bytes are those that earlier versions of the
// program wrote, so a snapshot written before an update still reads.
TEST(ClaudeSnapshotFormat, WritesCompactJsonThatReadsBackTheSame) {
  const std::string digest(64, 'a');
  ClaudeSnapshot snapshot{
      .binding = digest,
      .at = 1700000000,
      .limits = {.fiveHour = window(42, 1700003600), .sevenDay = window(std::nullopt, 0)}};
  const std::string text = encodeClaudeSnapshot(snapshot);
  EXPECT_EQ(
      text,
      "{\"binding\":\"" + digest +
          "\",\"at\":1700000000,\"rate_limits\":{\"five_hour\":{\"used_percentage\":"
          "42,"
          "\"resets_at\":1700003600},\"seven_day\":{\"used_percentage\":null,\"resets_at\":0}}}\n");
  EXPECT_EQ(decodeClaudeSnapshot(text).valueOr({}), snapshot);
  EXPECT_EQ(
      encodeClaudeSnapshot({.binding = "x", .at = 1, .limits = {.sevenDay = window(12.5, 0)}}),
      "{\"binding\":\"x\",\"at\":1,\"rate_limits\":{\"seven_day\":{\"used_percentage\":12.5,"
      "\"resets_at\":0}}}\n");
  EXPECT_EQ(encodeClaudeSnapshot({.binding = "x", .at = 1}),
            "{\"binding\":\"x\",\"at\":1,\"rate_limits\":{}}\n");

  snapshot.atMicros = 1700000000123456;
  const std::string fine = encodeClaudeSnapshot(snapshot);
  EXPECT_TRUE(fine.starts_with("{\"binding\":\"" + digest +
                               "\",\"at\":1700000000,\"atMicros\":1700000000123456,"))
      << fine;
  EXPECT_EQ(decodeClaudeSnapshot(fine).valueOr({}), snapshot);
}

// The file is our own: a damaged one is no snapshot, never other figures.
TEST(ClaudeSnapshotFormat, ReadsOnlyExactlyWhatTheWriterWrites) {
  const std::string digest(64, 'c');
  auto file = [&](const std::string& members) {
    return "{\"binding\":\"" + digest + "\"," + members + "}";
  };
  const std::string window = R"("used_percentage":12.5,"resets_at":1800000000)";
  ASSERT_TRUE(decodeClaudeSnapshot(file(R"("at":5,"rate_limits":{"five_hour":{)" + window +
                                        R"(},"seven_day":{"used_percentage":null,"resets_at":0}})"))
                  .ok());
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"unknown member", file(R"("at":5,"rate_limits":{},"extra":1)")},
      {"repeated member", file(R"("at":5,"at":6,"rate_limits":{})")},
      {"member in other case", file(R"("At":5,"rate_limits":{})")},
      {"no time", file(R"("rate_limits":{})")},
      {"no windows member", file(R"("at":5)")},
      {"time 0", file(R"("at":0,"rate_limits":{})")},
      {"negative time", file(R"("at":-5,"rate_limits":{})")},
      {"time beyond 9999", file(R"("at":253402300800,"rate_limits":{})")},
      {"microsecond in another second", file(R"("at":5,"atMicros":6000000,"rate_limits":{})")},
      {"microsecond before its second", file(R"("at":5,"atMicros":4999999,"rate_limits":{})")},
      {"negative microsecond", file(R"("at":5,"atMicros":-1,"rate_limits":{})")},
      {"microsecond as a number", file(R"("at":5,"atMicros":5000000.5,"rate_limits":{})")},
      {"repeated microsecond",
       file(R"("at":5,"atMicros":5000001,"atMicros":5000001,"rate_limits":{})")},
      {"unknown window", file(R"("at":5,"rate_limits":{"five_hours":{)" + window + "}}")},
      {"repeated window", file(R"("at":5,"rate_limits":{"five_hour":{)" + window +
                               R"(},"five_hour":{)" + window + "}}")},
      {"unknown window member",
       file(R"("at":5,"rate_limits":{"five_hour":{"used":1,"resets_at":0}})")},
      {"window without used percentage",
       file(R"("at":5,"rate_limits":{"five_hour":{"resets_at":0}})")},
      {"window without reset", file(R"("at":5,"rate_limits":{"five_hour":{"used_percentage":1}})")},
      {"negative reset",
       file(R"("at":5,"rate_limits":{"five_hour":{"used_percentage":1,"resets_at":-1}})")},
      {"reset beyond 9999",
       file(
           R"("at":5,"rate_limits":{"five_hour":{"used_percentage":1,"resets_at":253402300800}})")},
      {"used percentage as text",
       file(R"("at":5,"rate_limits":{"five_hour":{"used_percentage":"1","resets_at":0}})")},
      {"short binding", R"({"binding":"abc","at":5,"rate_limits":{}})"},
      {"binding in capitals",
       "{\"binding\":\"" + std::string(64, 'C') + R"(","at":5,"rate_limits":{}})"},
  };
  for (const Case& c : cases) EXPECT_FALSE(decodeClaudeSnapshot(c.text).ok()) << c.name;
}

TEST(ClaudeSnapshotFormat, StatusLineInputReadsRateLimitsAndRefusesWrongTypes) {
  Result<ClaudeLimits> limits = decodeStatuslineInput(
      R"({"model":{"id":"x"},"RATE_LIMITS":{"Five_Hour":{"used_percentage":42,"resets_at":1800000000},"seven_day":null}} trailing)");
  ASSERT_TRUE(limits.ok());
  EXPECT_EQ(*limits, (ClaudeLimits{.fiveHour = window(42, 1800000000)}));
  EXPECT_EQ(decodeStatuslineInput(R"({"session_id":"s"})").valueOr({.fiveHour = window(1, 1)}),
            ClaudeLimits{});
  for (const char* bad :
       {R"({"rate_limits":{"five_hour":{"used_percentage":42,"resets_at":1.0}}})",
        R"({"rate_limits":{"five_hour":{"used_percentage":42,"resets_at":1e9}}})",
        R"({"rate_limits":{"five_hour":{"used_percentage":42,"resets_at":"1"}}})",
        R"({"rate_limits":{"five_hour":{"used_percentage":"42"}}})",
        R"({"rate_limits":{"five_hour":[]}})", R"({"rate_limits":[]})", "", "not json", "[1, 2"}) {
    EXPECT_FALSE(decodeStatuslineInput(bad).ok()) << bad;
  }
}

// Node writes a broken file name's lone surrogate as an escape; only
// "rate_limits" may make the input invalid, so such strings elsewhere are
// skipped, in values and in member names, while pairs stay pairs.
TEST(ClaudeSnapshotFormat, StatusLineInputSkipsLoneSurrogatesInIgnoredMembers) {
  const std::string limits = R"("rate_limits":{"five_hour":{"used_percentage":42,"resets_at":0}})";
  for (const char* ignored : {
           R"("cwd":"\ud800")",
           R"("cwd":"C:\\x\udfff\\")",
           R"("workspace":{"current_dir":"a\uDBFFb","\ud801":1})",
           R"("cwd":"\ud800\ud800\udc00\\\ud800")",
           R"("cwd":"\\ud800")",
       }) {
    Result<ClaudeLimits> read =
        decodeStatuslineInput("{" + std::string(ignored) + "," + limits + "}");
    ASSERT_TRUE(read.ok()) << ignored;
    EXPECT_EQ(*read, (ClaudeLimits{.fiveHour = window(42, 0)})) << ignored;
  }
  EXPECT_FALSE(decodeStatuslineInput(R"({"cwd":"\ud800)").ok()) << "cut off inside the string";
}

}  // namespace
}  // namespace pelloquin

namespace pelloquin {
namespace {

// Many hooks replace the snapshot while the dashboard reads it: every read
// sees one whole snapshot, every replace succeeds, and no temporary file stays.
TEST(ClaudeSnapshotFile, RacingWritersNeverShowAReaderAPartialSnapshot) {
  test_support::TempFolder folder;
  const std::string path = (folder.path() / "Pelloquin" / "claude-usage.json").string();
  constexpr int kWriters = 50;
  std::vector<std::string> contents;
  for (int i = 0; i < kWriters; ++i) {
    contents.push_back(encodeClaudeSnapshot(
        {.binding = std::string(64, static_cast<char>('a' + i % 26)) + std::to_string(i),
         .at = 1700000000 + i,
         .limits = {.fiveHour = ClaudeWindow{.used = i + 0.5, .reset = 1800000000},
                    .sevenDay = ClaudeWindow{.used = 2.0 * i, .reset = 0}}}));
  }
  const std::string initial = encodeClaudeSnapshot({.binding = "initial", .at = 1});
  ASSERT_FALSE(writeSnapshotFile(path, initial).failed());

  std::atomic<int> finished = 0;
  std::vector<std::string> failures(kWriters);
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      Error e = writeSnapshotFile(path, contents[i]);
      if (e) failures[i] = e.message();
      ++finished;
    });
  }
  int reads = 0, badReads = 0;
  std::string firstBad;
  while (finished < kWriters || reads < 200) {
    Result<std::string> bytes = readRegularFileStart(path, kSnapshotReadLimit);
    ++reads;
    bool whole = bytes.ok() && (*bytes == initial || std::find(contents.begin(), contents.end(),
                                                               *bytes) != contents.end());
    if (!whole) {
      if (badReads++ == 0) firstBad = bytes.ok() ? *bytes : bytes.error().message();
    }
    // Like the dashboard, the reader lets go between reads: where the system
    // has no POSIX rename (Wine, older Windows) a reader that never did
    // would hold every writer off.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(badReads, 0) << "of " << reads << " reads; first: " << firstBad;
  // Where there is no POSIX rename (Wine, older Windows) a writer that meets
  // readers and other writers for two seconds on a busy machine gives up, and
  // the snapshot stays the whole one before it; any other failure is a fault.
  int failed = 0;
  for (int i = 0; i < kWriters; ++i) {
    if (failures[i].empty()) continue;
    ++failed;
    EXPECT_TRUE(failures[i].starts_with("could not replace "))
        << "writer " << i << ": " << failures[i];
  }
  EXPECT_LT(failed, kWriters) << "no writer replaced the snapshot";
  if (failed > 0)
    std::cout << failed << " of " << kWriters << " writers gave up replacing the snapshot\n";
  Result<std::string> last = readRegularFileStart(path, kSnapshotReadLimit);
  ASSERT_TRUE(last.ok());
  EXPECT_NE(std::find(contents.begin(), contents.end(), *last), contents.end());
  EXPECT_EQ(test_support::TempFolder::names(folder.path() / "Pelloquin"),
            std::vector<std::string>{"claude-usage.json"});
}

// A replace that fails (here the snapshot's name is taken by a folder) leaves
// no temporary file behind.
TEST(ClaudeSnapshotFile, AFailedReplaceRemovesTheTemporaryFile) {
  test_support::TempFolder folder;
  const std::filesystem::path taken = folder.path() / "Pelloquin" / "claude-usage.json";
  std::filesystem::create_directories(taken / "inside");
  Error e = writeSnapshotFile(taken.string(), encodeClaudeSnapshot({.binding = "x", .at = 1}));
  EXPECT_TRUE(e.message().starts_with("could not replace ")) << e.message();
  EXPECT_EQ(test_support::TempFolder::names(folder.path() / "Pelloquin"),
            std::vector<std::string>{"claude-usage.json"});
}

// A reading at `at` seconds and `micros` into that second (0: a file of a
// version that kept no microsecond).
ClaudeSnapshot snapshotAt(std::int64_t at, double used = 10, std::int64_t micros = 0) {
  return {.binding = std::string(64, 'b'),
          .at = at,
          .atMicros = micros == 0 ? 0 : at * kMicrosPerSecond + micros,
          .limits = {.fiveHour = ClaudeWindow{.used = used, .reset = 0}}};
}

Result<ClaudeSnapshot> fileSnapshot(const std::string& path) {
  Result<std::string> bytes = readRegularFileStart(path, kSnapshotReadLimit);
  if (!bytes) return bytes.error();
  return decodeClaudeSnapshot(*bytes);
}

// A late writer never puts an older reading over a newer one, within one
// second too; a file that is no reading (damaged, from the future) is replaced.
TEST(ClaudeSnapshotFile, TheNewestReadingWins) {
  test_support::TempFolder folder;
  const std::string path = (folder.path() / "Pelloquin" / "claude-usage.json").string();
  struct Step {
    const char* name;
    std::int64_t at, micros;
    double used;        // the step's figure, to tell readings of one second apart
    double holdsAfter;  // the figure in the file afterwards
  } steps[] = {
      {"first, as an older version wrote it", 100, 0, 1, 1},
      {"newer", 200, 0, 2, 2},
      {"older, late", 150, 0, 3, 2},
      {"same second, no microsecond: the later writer", 200, 0, 4, 4},
      {"within that second", 200, 600'000, 5, 5},
      {"earlier in that second, late", 200, 100'000, 6, 5},
      {"the same microsecond: the later writer", 200, 600'000, 7, 7},
      {"later in that second", 200, 600'001, 8, 8},
      {"newer again", 300, 0, 9, 9},
      {"a microsecond into that second", 300, 1, 10, 10},
  };
  for (const Step& step : steps) {
    ASSERT_FALSE(
        replaceWithNewerSnapshot(path, snapshotAt(step.at, step.used, step.micros), kSnapshotNow)
            .failed())
        << step.name;
    EXPECT_EQ(fileSnapshot(path).valueOr({}).limits.fiveHour.value_or(ClaudeWindow{}).used,
              step.holdsAfter)
        << step.name;
  }

  ASSERT_FALSE(
      writeSnapshotFile(path, encodeClaudeSnapshot(snapshotAt(kSnapshotNow + 60))).failed());
  ASSERT_FALSE(replaceWithNewerSnapshot(path, snapshotAt(400), kSnapshotNow).failed());
  EXPECT_EQ(fileSnapshot(path).valueOr({}).at, 400) << "over one from the future";

  ASSERT_FALSE(writeSnapshotFile(path, "{\"binding\":\"").failed());
  ASSERT_FALSE(replaceWithNewerSnapshot(path, snapshotAt(10), kSnapshotNow).failed());
  EXPECT_EQ(fileSnapshot(path).valueOr({}).at, 10) << "over a damaged one";
}

// What the writer keeps always reads back: a window the reader would refuse
// goes, the other stays; with no window left, or a time or binding the reader
// refuses whole, nothing is written.
TEST(ClaudeSnapshotFile, KeepsOnlyWhatTheReaderTakesBack) {
  const std::string digest(64, 'd');
  const ClaudeWindow sound{.used = 20, .reset = kSnapshotNow + 60};
  const std::int64_t micros = kSnapshotNow * kMicrosPerSecond + 5;
  auto snapshot = [&](ClaudeLimits limits, std::int64_t at = kSnapshotNow,
                      std::int64_t atMicros = 0) {
    return ClaudeSnapshot{.binding = digest, .at = at, .atMicros = atMicros, .limits = limits};
  };
  struct Case {
    const char* name;
    ClaudeSnapshot given;
    std::optional<ClaudeLimits> kept;
  } cases[] = {
      {"both sound",
       snapshot({.fiveHour = sound, .sevenDay = ClaudeWindow{}}, kSnapshotNow, micros),
       ClaudeLimits{.fiveHour = sound, .sevenDay = ClaudeWindow{}}},
      {"five-hour reset -1",
       snapshot({.fiveHour = ClaudeWindow{.used = 1, .reset = -1}, .sevenDay = sound}),
       ClaudeLimits{.sevenDay = sound}},
      {"weekly reset beyond 9999",
       snapshot({.fiveHour = sound, .sevenDay = ClaudeWindow{.used = 1, .reset = 253402300800}}),
       ClaudeLimits{.fiveHour = sound}},
      {"weekly used not finite",
       snapshot({.fiveHour = sound,
                 .sevenDay = ClaudeWindow{.used = std::numeric_limits<double>::infinity()}}),
       ClaudeLimits{.fiveHour = sound}},
      {"no window the reader takes", snapshot({.fiveHour = ClaudeWindow{.used = 1, .reset = -5}}),
       std::nullopt},
      {"no window at all", snapshot({}), std::nullopt},
      {"time beyond 9999", snapshot({.fiveHour = sound}, 253402300800), std::nullopt},
      {"time 0", snapshot({.fiveHour = sound}, 0), std::nullopt},
      {"microsecond in another second", snapshot({.fiveHour = sound}, kSnapshotNow + 1, micros),
       std::nullopt},
      {"binding not a digest",
       ClaudeSnapshot{.binding = "b", .at = kSnapshotNow, .limits = {.fiveHour = sound}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<ClaudeSnapshot> kept = recordableSnapshot(c.given);
    ASSERT_EQ(kept.has_value(), c.kept.has_value()) << c.name;
    if (!kept) continue;
    EXPECT_EQ(kept->limits, *c.kept) << c.name;
    EXPECT_EQ(decodeClaudeSnapshot(encodeClaudeSnapshot(*kept)).valueOr({}), *kept) << c.name;
  }
}

// Writers racing in any order leave the newest reading, whole, and nothing
// but the snapshot and the writers' lock file.
TEST(ClaudeSnapshotFile, RacingWritersLeaveTheNewestReading) {
  test_support::TempFolder folder;
  const std::string path = (folder.path() / "Pelloquin" / "claude-usage.json").string();
  constexpr int kWriters = 50;
  std::vector<std::string> failures(kWriters);
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    // The newest starts in the middle, so older ones come both before and after it.
    const std::int64_t at = 1000 + (i * 37) % kWriters;
    writers.emplace_back([&, i, at] {
      if (Error e = replaceWithNewerSnapshot(path, snapshotAt(at, double(at)), kSnapshotNow)) {
        failures[i] = e.message();
      }
    });
  }
  for (std::thread& t : writers) t.join();
  for (int i = 0; i < kWriters; ++i) {
    // Where there is no POSIX rename (Wine), a replace that meets a reader for
    // its two seconds of retries gives up; here nothing reads.
    EXPECT_EQ(failures[i], "") << "writer " << i;
  }
  Result<ClaudeSnapshot> last = fileSnapshot(path);
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last->at, 1000 + kWriters - 1);
  EXPECT_EQ(last->limits.fiveHour->used, double(1000 + kWriters - 1));
  std::vector<std::string> left = test_support::TempFolder::names(folder.path() / "Pelloquin");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"claude-usage.json", "claude-usage.lock"}));
}

}  // namespace
}  // namespace pelloquin

namespace pelloquin {
namespace {

void setVariable(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);  // an empty value removes the variable
#else
  setenv(name, value, 1);
#endif
}

TEST(ClaudeSnapshotFile, LivesUnderLocalAppDataAndHasNoPathWithoutIt) {
  std::optional<std::string> saved = environmentVariable("LocalAppData");
  setVariable("LocalAppData", "");
  EXPECT_TRUE(claudeFile().error().failed());
  setVariable("LocalAppData", "/some where");
  Result<std::string> path = claudeFile();
  setVariable("LocalAppData", saved ? saved->c_str() : "");
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, joinPath(joinPath("/some where", "Pelloquin"), "claude-usage.json"));
}

}  // namespace
}  // namespace pelloquin
