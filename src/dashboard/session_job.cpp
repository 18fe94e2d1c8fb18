#include "dashboard/session_job.h"

#include <utility>

namespace pelloquin {

Context SessionJob::start(const Context& session, std::shared_ptr<void> hold) {
  context_ = session.withCancel();
  hold_ = std::move(hold);
  watching_ = false;
  answer_.reset();
  return context_;
}

SessionJob::Next SessionJob::watchRead(bool roomForMore) {
  watching_ = false;
  if (answer_) return Next::WriteAnswer;
  // With the buffer full the connection goes unwatched until the answer.
  return roomForMore ? Next::WatchAgain : Next::Wait;
}

SessionJob::Next SessionJob::watchFailed(bool cancelled) {
  watching_ = false;
  if (cancelled && answer_) return Next::WriteAnswer;
  context_.cancel();
  return Next::ClientGone;
}

SessionJob::Next SessionJob::answered(HttpReply reply) {
  answer_ = std::move(reply);
  return watching_ ? Next::CancelWatch : Next::WriteAnswer;
}

HttpReply SessionJob::takeAnswer() {
  HttpReply reply = std::move(*answer_);
  answer_.reset();
  return reply;
}

}  // namespace pelloquin
