#pragma once
// Writing the report to a file (-o), as carefully as cp writes one:
// - a regular file (or one a symbolic link leads to) is replaced whole or not at all: the content
//   goes to a temporary file in the same directory, renamed over it only once complete, so a failed
//   or interrupted run leaves the file as it was; an existing file keeps its mode (and its owner and
//   group where the process may set them), a new one gets 0666 less the umask;
// - a file the process may not write is refused before anything is written, and so is a file of
//   the kernel's own file systems (/proc, /sys), which looks regular and is not;
// - the file that standard output or standard error already writes to (-o /dev/stdout, whatever
//   the shell opened: `>> app.log` too) is written through that descriptor, never reopened;
// - any other device or pipe is opened for writing without truncating it.
// Errors name the file and give the system's reason.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tv::report {

// Writes a file given its path: how the workbook writer and the text formats both fill a file.
using FileFiller = std::function<Status(const std::string& path)>;

// A file the report reads; "-" is standard input.
struct InputFile {
  std::string_view role;  // "run log", "names file"
  std::string path;
};

// Before anything is read: fails when `path` is an input itself (the same device and inode),
// naming both, or when it cannot be written (the reason as above).
Status checkOutputFile(const std::string& path, const std::vector<InputFile>& inputs);

Status writeOutputFile(const std::string& path, const FileFiller& fill);
Status writeOutputFile(const std::string& path, std::string_view bytes);

// The bytes `fill` writes, by way of a temporary file in $TMPDIR (else /tmp) that is removed
// afterwards: for a writer that writes only to files, when the report goes to a descriptor.
Result<std::string> bytesOfFile(const FileFiller& fill);

// Writes all of `bytes` to a descriptor, retrying short writes; fails with the system's reason.
Status writeToDescriptor(int fd, std::string_view bytes);

}  // namespace tv::report
