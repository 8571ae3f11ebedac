#pragma once
// Reading a whole file that comes from outside the program (a token file, a cached login, a
// configuration file) with a limit on its size, so that a huge file ends in an error instead of
// exhausting memory. Only a regular file is read: a FIFO would wait for a writer forever, a
// device (/dev/zero) or a socket never ends or never answers, and a directory holds no text, so
// each of them is refused at once with an error that says what the file is. The one exception is
// the null device (checked by its device numbers, not its name), which reads as an empty file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tv {

// The file's content. Fails when it cannot be opened or read, is not a regular file, or holds
// more than `max_bytes` (the null device reads as ""); the error names `what` and the file, never its content.
Result<std::string> readBoundedFile(const std::string& path, std::size_t max_bytes, std::string_view what);

// The same, except that a file that does not exist or cannot be opened reads as nothing.
Result<std::optional<std::string>> readBoundedFileIfPresent(const std::string& path, std::size_t max_bytes,
                                                            std::string_view what);

// Succeeds when the file opens for reading, without waiting, and is a regular file or the null
// device: for a file
// that another library reads, checked before it is handed over. The error is worded as those of
// readBoundedFile.
Status checkReadableRegularFile(const std::string& path, std::string_view what);

}  // namespace tv
