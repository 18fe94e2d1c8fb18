#pragma once
// Lexical handling of Windows paths, done the same way on every build so the
// tool searches read alike everywhere: nothing here touches the disk.
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/ascii_text.h"

namespace pelloquin {

// Forward slashes become backslashes, repeated separators and "." elements
// are dropped, ".." removes the element before it (and is dropped at a
// root), and a trailing separator is dropped except after the root. The
// volume ("C:" or "\\server\share") is kept as written. An empty path reads ".".
std::string cleanWindowsPath(std::string_view path);

// `base` and then each element, joined with "\" and cleaned; empty when
// `base` is empty, so nothing is ever joined onto a missing folder.
std::string joinWindowsPath(std::string_view base,
                            std::initializer_list<std::string_view> elements);

// "C:\..." or a network path "\\server\share...".
bool isAbsoluteWindowsPath(std::string_view path);

// An absolute path whose volume is a drive letter and colon.
bool isDriveAbsoluteWindowsPath(std::string_view path);

// A key for comparing paths without regard to case, as the file system does:
// letters of the Latin, Greek and Cyrillic alphabets lowered, the rest kept.
std::string foldPathCase(std::string_view path);

}  // namespace pelloquin
