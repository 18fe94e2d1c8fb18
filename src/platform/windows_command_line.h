#pragma once
// The command line of a Windows child process: the program path and then each
// argument, quoted where needed so that CommandLineToArgvW (and the C
// runtime's own parsing, which agrees on everything written here) gives back
// exactly these texts: spaces, tabs, quotes, backslashes before a quote or at
// the end, empty arguments. Pure text work, so it is built on every platform.
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace pelloquin {

// One argument after the program, quoted only when it needs it.
std::string quoteWindowsArgument(std::string_view argument);

// The program is always quoted: CommandLineToArgvW reads the first token
// without any escapes, so a path holding a quote cannot be written and is an
// error (Windows file names cannot hold one anyway).
Result<std::string> windowsCommandLine(std::string_view program,
                                       const std::vector<std::string>& arguments);

}  // namespace pelloquin
