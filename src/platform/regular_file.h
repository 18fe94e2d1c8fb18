#pragma once
// Reading a small file that anyone able to write its folder may have swapped
// for something else: the open never blocks (a FIFO or a device there answers
// at once instead of holding the reader forever), only a regular file is read,
// and on Windows a link at the path is refused rather than followed (it might
// lead to a network share). Paths are UTF-8.
#include <cstddef>
#include <string>

#include "platform/result.h"

namespace pelloquin {

// The first `limit` bytes of the regular file at `path` (all of it when
// shorter); an error for anything else found there.
Result<std::string> readRegularFileStart(const std::string& path, std::size_t limit);

}  // namespace pelloquin
