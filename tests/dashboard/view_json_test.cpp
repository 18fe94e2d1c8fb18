/*
 * Compares the whole text viewJson makes of a View, so a change in member order, number format,
 * escaping or the closing line feed fails a test. The views run from a full reading down to a bare
 * state, which shows which members drop out when they are unset.
 */
#include "dashboard/view_json.h"

#include <gtest/gtest.h>

namespace pelloquin {
namespace {

TEST(ViewJson, WritesMembersInOrderAndOmitsEmptyOnes) {
  // A row's level follows its figures, and a normal one is left out.
  View ready{
      .reading = {.state = ReadingState::Ready,
                  .account = "secret@example.com",
                  .rows = {{.label = "5-hour limit", .remaining = 12.5, .resetsAt = 1767225600},
                           {.label = "Flash", .remaining = 0, .resetsAt = 0, .available = 0},
                           {.label = "Weekly limit", .remaining = 100}},
                  .checkedAt = 1767220000,
                  .plan = "max",
                  .credits = Credits{.balance = "120.50", .unlimited = false}},
      .accountTag = "abcdefghijklmnopqrstuv"};
  // The account is set above but is absent here, so this comparison also fails if the address ever
  // reaches the page. Flash's resetsAt of 0 counts as unknown and is dropped, while its available
  // of 0 is a real figure and stays; rows that never set it have no such member. 12.5 left gives
  // "low", 0 gives "reached", and 100 gives no level.
  EXPECT_EQ(viewJson(ready),
            "{\"state\":\"ready\",\"rows\":[{\"label\":\"5-hour limit\",\"remaining\":12.5,"
            "\"resetsAt\":1767225600,\"level\":\"low\"},{\"label\":\"Flash\",\"remaining\":0,"
            "\"available\":0,\"level\":\"reached\"},"
            "{\"label\":\"Weekly limit\",\"remaining\":100}],\"checkedAt\":1767220000,"
            "\"accountTag\":\"abcdefghijklmnopqrstuv\",\"plan\":\"max\","
            "\"credits\":{\"balance\":\"120.50\",\"unlimited\":false}}\n");
  View signedInWithoutMeters{
      .reading = {.state = ReadingState::Unavailable, .checkedAt = 42, .plan = "<team>"}};
  EXPECT_EQ(viewJson(signedInWithoutMeters),
            "{\"state\":\"unavailable\",\"checkedAt\":42,\"plan\":\"\\u003cteam\\u003e\"}\n");
  View signedOut{.reading = {.state = ReadingState::SignedOut, .checkedAt = 42}};
  EXPECT_EQ(viewJson(signedOut), "{\"state\":\"signedOut\",\"checkedAt\":42}\n");
  // With checkedAt left unset, not even a zero is written for it.
  EXPECT_EQ(viewJson(View{.reading = {.state = ReadingState::Missing}}),
            "{\"state\":\"missing\"}\n");
  EXPECT_EQ(viewJson(View{.reading = {.state = ReadingState::Unavailable}}),
            "{\"state\":\"unavailable\"}\n");
  EXPECT_EQ(viewJson(View{.reading = {.state = ReadingState::Error}}), "{\"state\":\"error\"}\n");
}

// "unlimited" is always written inside "credits"; a balance only when known.
TEST(ViewJson, WritesCreditsWithUnlimitedAlwaysAndTheBalanceWhenKnown) {
  View unlimited{.reading = {.state = ReadingState::Unavailable,
                             .credits = Credits{.balance = "", .unlimited = true}}};
  EXPECT_EQ(viewJson(unlimited), "{\"state\":\"unavailable\",\"credits\":{\"unlimited\":true}}\n");
}

}  // namespace
}  // namespace pelloquin
