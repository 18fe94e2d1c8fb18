#include "platform/error.h"

#include <cstring>

namespace pelloquin {

const std::string& Error::message() const noexcept {
  static const std::string none;
  return detail_ ? detail_->message : none;
}

Error Error::fromErrno(const std::string& what, int code) {
  return make(what + ": " + std::strerror(code), code);
}

Error Error::wrap(const std::string& context) const {
  return Error(std::make_shared<const WrappedErrorDetail>(context + ": " + message(), systemCode(),
                                                          detail_));
}

}  // namespace pelloquin
