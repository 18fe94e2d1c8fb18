// Until tools can be started, every run ends as if the tool were missing.
#include "tools/cli_error.h"
#include "tools/run_cli.h"
#include "tools/tool_command.h"

namespace pelloquin {

CLIRun runCLI(const Context&, std::string_view, const std::vector<std::string>&) {
  return {.output = {}, .error = errCLINotFound()};
}

Result<std::unique_ptr<ToolCommand>> toolCommand(const Context&, std::string_view,
                                                 const std::vector<std::string>&) {
  return errCLINotFound();
}

}  // namespace pelloquin
