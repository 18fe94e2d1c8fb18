#pragma once
// The process's own standard streams and its one way to show a failure.
#include <cstddef>
#include <span>
#include <string_view>

#include "platform/result.h"

namespace pelloquin {

// Standard output carries bytes as written: "\n" never becomes "\r\n".
void useBinaryStandardStreams();

// Reads what has come on standard input, waiting only until something has:
// the count, 0 at its end (or when there is no standard input). No C stream
// lies underneath, so a read left blocked holds no lock the exit needs.
Result<std::size_t> readStandardInput(std::span<char> buffer);

// Writes all of `bytes` to standard output and flushes; false on failure.
bool writeStandardOutput(std::string_view bytes);

// A modal error box captioned "Pelloquin" with one OK button and the stop
// icon (MessageBoxW, style 0x10) on Windows; standard error elsewhere, where
// there is no message box. Returns once the user has dismissed it.
void showErrorBox(std::string_view text);

}  // namespace pelloquin
