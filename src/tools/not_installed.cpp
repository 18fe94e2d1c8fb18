// Until tools can be located, every tool reads as not installed.
#include "tools/cli_error.h"
#include "tools/run_cli.h"

namespace pelloquin {

Result<ToolLocation> exeOrScript(std::string_view) { return errCLINotFound(); }

}  // namespace pelloquin
