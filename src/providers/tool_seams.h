#pragma once
// The runners behind the providers' parsers. Each provider takes the
// function it runs tools with, defaulting to the real runCLI / startTool,
// so tests can stand a recorded tool in its place.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "tools/run_cli.h"
#include "tools/running_tool.h"

namespace pelloquin {

using RunCLIFunction =
    std::function<CLIRun(const Context&, std::string_view, const std::vector<std::string>&)>;
using StartToolFunction = std::function<Result<std::unique_ptr<RunningTool>>(
    const Context&, std::string_view, const std::vector<std::string>&)>;

}  // namespace pelloquin
