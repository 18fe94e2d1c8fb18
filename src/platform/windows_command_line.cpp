#include "platform/windows_command_line.h"

namespace pelloquin {

std::string quoteWindowsArgument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows: then each is doubled
    // and the quote itself escaped.
    if (c == '"')
      quoted.append(backslashes * 2 + 1, '\\');
    else
      quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Trailing backslashes stand before the closing quote: double them.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

Result<std::string> windowsCommandLine(std::string_view program,
                                       const std::vector<std::string>& arguments) {
  if (program.empty() || program.find('"') != std::string_view::npos) {
    return Error::make("cannot start a program whose path is empty or holds a quote");
  }
  std::string line;
  line.reserve(program.size() + 2);
  line += '"';
  line += program;
  line += '"';
  for (const std::string& argument : arguments) {
    line += ' ';
    line += quoteWindowsArgument(argument);
  }
  return line;
}

}  // namespace pelloquin
