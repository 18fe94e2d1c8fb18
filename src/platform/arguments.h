#pragma once
// The program's start, the same call on both platforms: `restrictDllSearch`
// comes first in main (on Windows every later DLL load then searches System32
// only, so a DLL planted beside the program never loads; elsewhere it does
// nothing), and `programArguments` gives the arguments after the program's
// name as UTF-8 (on Windows from the wide command line, so any script's
// characters survive).
#include <string>
#include <vector>

namespace pelloquin {

void restrictDllSearch();
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace pelloquin
