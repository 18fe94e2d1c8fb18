#pragma once
// The two fixed errors of running tools: `errCLINotFound`, one object for the
// whole program that callers recognise by identity, and `CLIError`, the error
// of a tool that ran and exited with a non-zero status.
#include <cstdint>
#include <string>

#include "platform/error.h"

namespace pelloquin {

// "supported CLI not found"; compare with Error::is.
const Error& errCLINotFound();

struct CLIError : ErrorDetail {
  CLIError(std::int64_t exitCode, std::string stderrText)
      : ErrorDetail("tool exited with code " + std::to_string(exitCode)),
        code(exitCode),
        standardError(std::move(stderrText)) {}
  std::int64_t code;          // the exit status, read as unsigned 32-bit; -1 when unknown
  std::string standardError;  // the first 16,384 bytes of standard error, unchanged
};

inline Error makeCLIError(std::int64_t code, std::string stderrText) {
  return Error::of<CLIError>(code, std::move(stderrText));
}

}  // namespace pelloquin
