// The stand-in search of the native Linux build, which has no Windows system
// to search: no known folders, registry Path values or app packages, and none
// of the tools' Windows executables. Every tool therefore reads as not
// installed here; the searches themselves are compiled and tested on this
// build against a fake system.
#include "tools/cli_error.h"
#include "tools/run_cli.h"

namespace pelloquin {

Result<ToolLocation> exeOrScript(std::string_view) { return errCLINotFound(); }

}  // namespace pelloquin
