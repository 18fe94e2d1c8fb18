#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/context.h"
#include "support/wait.h"

namespace pelloquin {
namespace {

using namespace std::chrono_literals;

TEST(Context, BackgroundNeverEnds) {
  Context ctx = Context::background();
  EXPECT_FALSE(ctx.done());
  EXPECT_FALSE(ctx.err().failed());
  EXPECT_FALSE(ctx.waitFor(10ms));
  EXPECT_FALSE(ctx.deadline().has_value());
}

TEST(Context, CancelEndsTheContextAndItsChildrenButNotItsParent) {
  Context parent = Context::background().withCancel();
  Context child = parent.withCancel();
  Context grandchild = child.withTimeout(1h);
  child.cancel();
  EXPECT_TRUE(child.err().is(Context::cancelledError()));
  EXPECT_TRUE(grandchild.err().is(Context::cancelledError()));
  EXPECT_FALSE(parent.done());
  parent.cancel();
  EXPECT_TRUE(parent.err().is(Context::cancelledError()));
}

TEST(Context, DeadlineEndsWithTheDeadlineErrorAndRunsCallbacks) {
  Context ctx = Context::background().withTimeout(30ms);
  std::atomic<int> calls = 0;
  auto subscription = ctx.onDone([&] { ++calls; });
  EXPECT_TRUE(ctx.waitFor(5s));
  EXPECT_TRUE(ctx.err().is(Context::deadlineError()));
  // Waiters are woken first; the deadline thread then runs the callbacks.
  EXPECT_TRUE(test_support::waitFor([&] { return calls.load() > 0; }, 5s));
  ctx.cancel();  // later ends change nothing, and run nothing again
  EXPECT_TRUE(ctx.err().is(Context::deadlineError()));
  EXPECT_EQ(calls.load(), 1);
}

TEST(Context, ChildKeepsTheEarlierDeadline) {
  Context parent = Context::background().withTimeout(20ms);
  Context child = parent.withTimeout(1h);
  EXPECT_EQ(child.deadline(), parent.deadline());
  EXPECT_TRUE(child.waitFor(5s));
  EXPECT_TRUE(child.err().is(Context::deadlineError()));
}

TEST(Context, PassedDeadlineEndsAtOnce) {
  Context ctx = Context::background().withDeadline(Context::Clock::now() - 1s);
  EXPECT_TRUE(ctx.done());
  EXPECT_TRUE(ctx.err().is(Context::deadlineError()));
}

TEST(Context, CallbackOnAnEndedContextRunsAtOnce) {
  Context ctx = Context::background().withCancel();
  ctx.cancel();
  bool ran = false;
  auto subscription = ctx.onDone([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(Context, DroppedSubscriptionNeverRuns) {
  Context ctx = Context::background().withCancel();
  bool ran = false;
  {
    auto subscription = ctx.onDone([&] { ran = true; });
  }
  ctx.cancel();
  EXPECT_FALSE(ran);
}

TEST(Context, DroppingASubscriptionWaitsForItsRunningCallback) {
  Context ctx = Context::background().withCancel();
  std::atomic<bool> entered = false, finished = false;
  auto subscription = ctx.onDone([&] {
    entered = true;
    std::this_thread::sleep_for(50ms);
    finished = true;
  });
  std::thread canceller([&] { ctx.cancel(); });
  ASSERT_TRUE(test_support::waitFor([&] { return entered.load(); }, std::chrono::seconds(20)));
  subscription.reset();
  EXPECT_TRUE(finished);
  canceller.join();
}

TEST(Context, ManyThreadsCancellingAtOnceRunEachCallbackOnce) {
  for (int round = 0; round < 50; ++round) {
    Context ctx = Context::background().withTimeout(1ms);
    std::atomic<int> calls = 0;
    auto subscription = ctx.onDone([&] { ++calls; });
    std::thread a([&] { ctx.cancel(); }), b([&] { ctx.cancel(); });
    a.join();
    b.join();
    ctx.wait();
    EXPECT_EQ(calls.load(), 1);
  }
}

}  // namespace
}  // namespace pelloquin
