#pragma once
// The one blocking job an HTTP session runs for a request, and the read that
// watches the connection meanwhile: the job's own context (cancelled once the
// client goes away), the session kept alive until the job reports back, and
// the answer kept until the watching read has let go of the connection. The
// session does the reading and writing; each event here says what it does
// next. Touched only on the I/O thread.
#include <memory>
#include <optional>

#include "dashboard/http_types.h"
#include "platform/context.h"

namespace pelloquin {

class SessionJob {
 public:
  enum class Next {
    Wait,         // nothing until the next event
    WatchAgain,   // issue another watching read
    CancelWatch,  // the answer is in: cancel the watching read, whose end then writes it
    WriteAnswer,  // write `takeAnswer()`
    ClientGone,   // the job's context is cancelled: close the connection
  };

  // A job starts under the session's context and gets a context of its own;
  // `hold` keeps the session alive until the job's answer is back.
  Context start(const Context& session, std::shared_ptr<void> hold);
  // Hands back the hold, to be dropped once the caller has returned: when
  // the answer is back, or when the session closes first.
  std::shared_ptr<void> releaseHold() { return std::move(hold_); }

  void watchIssued() { watching_ = true; }
  // A watching read brought bytes (a pipelined next request); `roomForMore`
  // says whether the session's buffer takes another read.
  Next watchRead(bool roomForMore);
  // A watching read failed; `cancelled` when it was the session that
  // cancelled it.
  Next watchFailed(bool cancelled);
  // The job's answer is back.
  Next answered(HttpReply reply);
  HttpReply takeAnswer();

 private:
  Context context_ = Context::background();
  std::shared_ptr<void> hold_;
  bool watching_ = false;
  std::optional<HttpReply> answer_;
};

}  // namespace pelloquin
