#pragma once
// The process's own standard streams and its one way to show a failure.
#include <string_view>

namespace pelloquin {

// Standard output carries bytes as written: "\n" never becomes "\r\n".
void useBinaryStandardStreams();

// Writes all of `bytes` to standard output and flushes; false on failure.
bool writeStandardOutput(std::string_view bytes);

// A modal error box captioned "Pelloquin" with one OK button and the stop
// icon (MessageBoxW, style 0x10) on Windows; standard error elsewhere, where
// there is no message box. Returns once the user has dismissed it.
void showErrorBox(std::string_view text);

}  // namespace pelloquin
