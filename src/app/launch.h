#pragma once
// Runs one launch mode to its end and gives the process's exit code.
#include <string>
#include <vector>

namespace pelloquin {

int runPelloquin(const std::vector<std::string>& arguments);

}  // namespace pelloquin
