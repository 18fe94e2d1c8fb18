#pragma once
// The "program" member that ends the launched program's "/api/tools" answer.
#include <string>

#include "e2e/launched_program.h"
#include "readings/json_writer.h"

namespace pelloquin::test_support {

// `,"program":` and the launched program's own path as a JSON string.
inline std::string programMember() {
  std::string member = ",\"program\":";
  appendJsonString(member, launchedProgramPath());
  return member;
}

}  // namespace pelloquin::test_support
