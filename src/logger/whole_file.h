#pragma once
// A file written whole: into a new file of the process's own beside it, synced, then renamed over
// it, so that a reader sees the file that was there before or the new one, never a part of it.

#include <string>
#include <string_view>

#include "base/error.h"

namespace tv {

// The new file beside `path` that writeFileWhole writes first: "<path>.<pid>.tmp".
std::string temporaryBeside(const std::string& path);

// Writes `bytes` as the file at `path` (permission bits 0666 less the umask). On failure the new
// file is removed and whatever was at `path` is left as it was.
Status writeFileWhole(const std::string& path, std::string_view bytes);

}  // namespace tv
