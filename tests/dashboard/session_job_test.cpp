#include "dashboard/session_job.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelloquin {
namespace {

using Next = SessionJob::Next;

// One job's events, in order: "watch" (a watching read issued), "bytes" and
// "full" (it read bytes, with room for more or not), "gone" (it failed: the
// client left), "cancelled" (it failed: cancelled by the session), "answer".
struct Case {
  const char* name;
  std::vector<std::string> events;
  std::vector<Next> next;  // after each event but "watch"
  bool cancelsTheJob;
};

Next apply(SessionJob& job, const std::string& event) {
  if (event == "bytes") return job.watchRead(true);
  if (event == "full") return job.watchRead(false);
  if (event == "gone") return job.watchFailed(false);
  if (event == "cancelled") return job.watchFailed(true);
  HttpReply reply;
  reply.status = 201;
  return job.answered(reply);
}

TEST(SessionJob, SaysWhatTheSessionDoesNextAndWhenTheJobIsCancelled) {
  const Case cases[] = {
      {"answer while watched",
       {"watch", "answer", "cancelled"},
       {Next::CancelWatch, Next::WriteAnswer},
       false},
      {"a pipelined request, then the answer",
       {"watch", "bytes", "watch", "answer", "cancelled"},
       {Next::WatchAgain, Next::CancelWatch, Next::WriteAnswer},
       false},
      {"bytes land as the watch is cancelled",
       {"watch", "answer", "bytes"},
       {Next::CancelWatch, Next::WriteAnswer},
       false},
      {"the buffer is full: unwatched until the answer",
       {"watch", "full", "answer"},
       {Next::Wait, Next::WriteAnswer},
       false},
      {"an unwatched job", {"answer"}, {Next::WriteAnswer}, false},
      {"the client leaves", {"watch", "gone"}, {Next::ClientGone}, true},
      {"the watch ends before any answer", {"watch", "cancelled"}, {Next::ClientGone}, true},
  };
  for (const Case& c : cases) {
    SessionJob job;
    Context session = Context::background().withCancel();
    Context context = job.start(session, nullptr);
    std::vector<Next> next;
    for (const std::string& event : c.events) {
      if (event == "watch") {
        job.watchIssued();
      } else {
        next.push_back(apply(job, event));
      }
    }
    EXPECT_EQ(next, c.next) << c.name;
    EXPECT_EQ(context.done(), c.cancelsTheJob) << c.name;
    EXPECT_FALSE(session.done()) << c.name;
    if (next.back() == Next::WriteAnswer) {
      EXPECT_EQ(job.takeAnswer().status, 201) << c.name;
    }
  }
}

}  // namespace
}  // namespace pelloquin
