#include "tools/cli_error.h"

namespace pelloquin {

const Error& errCLINotFound() {
  static const Error error = Error::make("supported CLI not found");
  return error;
}

}  // namespace pelloquin
