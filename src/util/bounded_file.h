#pragma once
// Reading a whole file that comes from outside the program (a token file, a cached login, a
// configuration file) with a limit on its size, so that a huge or endless file (/dev/zero) ends
// in an error instead of exhausting memory.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace tv {

// The file's content. Fails when it cannot be opened or read, or holds more than `max_bytes`;
// the error names `what` and the file, never its content.
Result<std::string> readBoundedFile(const std::string& path, std::size_t max_bytes, std::string_view what);

// The same, except that a file that cannot be opened, or is a directory, reads as nothing.
Result<std::optional<std::string>> readBoundedFileIfPresent(const std::string& path, std::size_t max_bytes,
                                                            std::string_view what);

}  // namespace tv
