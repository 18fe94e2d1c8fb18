// Loads the DLL named by its one argument with the ordinary search, which
// looks in the program's own folder first: the planting test's proof that a
// planted copy does run when a program lets it.
#include <windows.h>

#include "platform/win32/unique_resource.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  pelloquin::win32::UniqueModule module(LoadLibraryW(argv[1]));
  return module ? 0 : 1;
}
