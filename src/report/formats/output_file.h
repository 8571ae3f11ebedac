#pragma once
// Writing the report to a file (-o) whole or not at all: the content goes to a temporary file in
// the same directory, which is renamed over the file only once it is complete, so a failed or
// interrupted run leaves the file as it was and no half-written one. A path that names something
// else than a regular file (a device such as /dev/stdout, a pipe, a symbolic link) is written
// through as it is. Errors name the file.

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tv::report {

// Writes a file given its path: how the workbook writer and the text formats both fill a file.
using FileFiller = std::function<Status(const std::string& path)>;

// Fills a temporary file beside `path` and renames it to `path`. The file gets the usual
// permissions of a new file (0666 less the umask).
Status writeFileWhole(const std::string& path, const FileFiller& fill);
Status writeFileWhole(const std::string& path, std::string_view bytes);

// The bytes `fill` writes, by way of a temporary file in $TMPDIR (else /tmp) that is removed
// afterwards: for a writer that writes only to files, when the report goes to standard output.
Result<std::string> bytesOfFile(const FileFiller& fill);

}  // namespace tv::report
