#include "platform/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/scope_guard.h"
#include "platform/try.h"

namespace pelloquin {
namespace {

struct ExitDetail : ErrorDetail {
  ExitDetail(std::string text, int exit) : ErrorDetail(std::move(text), 7), exitCode(exit) {}
  int exitCode;
};

TEST(Error, WrappingKeepsTheDetailItsCodeAndAddsTheContext) {
  Error inner = Error::of<ExitDetail>("tool exited with code 3", 3);
  Error outer = inner.wrap("could not read usage").wrap("codex");
  EXPECT_EQ(outer.message(), "codex: could not read usage: tool exited with code 3");
  EXPECT_EQ(outer.systemCode(), 7);
  ASSERT_NE(outer.as<ExitDetail>(), nullptr);
  EXPECT_EQ(outer.as<ExitDetail>()->exitCode, 3);
  EXPECT_FALSE(outer.is(inner));  // identity stays the very same error only
  EXPECT_EQ(Error::make("plain").wrap("context").as<ExitDetail>(), nullptr);
}

TEST(Error, FromErrnoNamesTheStepTheSystemTextAndKeepsTheCode) {
  Error error = Error::fromErrno("could not open the snapshot", ENOENT);
  EXPECT_EQ(error.message().rfind("could not open the snapshot: ", 0), 0u) << error.message();
  EXPECT_GT(error.message().size(), std::string("could not open the snapshot: ").size());
  EXPECT_EQ(error.systemCode(), ENOENT);
}

Result<int> parsedOrFailed(bool fail) {
  if (fail) return Error::make("no number");
  return 41;
}
Error checkedOrFailed(bool fail) { return fail ? Error::make("not checked") : Error{}; }

// Each step passes its error up untouched and hands its value on.
Result<int> twoSteps(bool failParse, bool failCheck, int* reached) {
  int value = TRY(parsedOrFailed(failParse));
  ++*reached;
  TRY(checkedOrFailed(failCheck));
  ++*reached;
  return value + 1;
}

TEST(Try, PassesTheFirstErrorUpAndTheValueOn) {
  int reached = 0;
  EXPECT_EQ(twoSteps(false, false, &reached).value(), 42);
  EXPECT_EQ(reached, 2);

  reached = 0;
  EXPECT_EQ(twoSteps(true, false, &reached).error().message(), "no number");
  EXPECT_EQ(reached, 0);

  reached = 0;
  EXPECT_EQ(twoSteps(false, true, &reached).error().message(), "not checked");
  EXPECT_EQ(reached, 1);
}

// The context is added on the way up, and only evaluated for a failure.
Result<int> wrappedStep(bool fail, int* contexts) {
  auto context = [&] {
    ++*contexts;
    return std::string("could not read the number");
  };
  return TRY_WRAP(parsedOrFailed(fail), context()) + 1;
}

TEST(Try, WrapAddsContextToAFailureOnly) {
  int contexts = 0;
  EXPECT_EQ(wrappedStep(false, &contexts).value(), 42);
  EXPECT_EQ(contexts, 0);
  Result<int> failed = wrappedStep(true, &contexts);
  EXPECT_EQ(failed.error().message(), "could not read the number: no number");
  EXPECT_EQ(contexts, 1);

  auto withDetail = []() -> Error {
    TRY_WRAP(Error::of<ExitDetail>("exited", 3), "could not run");
    return {};
  };
  EXPECT_EQ(withDetail().as<ExitDetail>()->exitCode, 3) << "the wrapped detail is still found";
}

TEST(ScopeGuard, RunsOnceAtTheScopesEndUnlessDismissed) {
  int runs = 0;
  {
    ScopeGuard guard([&] { ++runs; });
    EXPECT_EQ(runs, 0);
  }
  EXPECT_EQ(runs, 1);
  {
    ScopeGuard guard([&] { ++runs; });
    guard.dismiss();
  }
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace pelloquin
