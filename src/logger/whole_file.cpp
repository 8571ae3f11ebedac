/*
 * Replaces a file in one step: the bytes go into a temporary, which is synced and closed before it
 * is renamed over the target. Once the temporary exists, the first failure is the one reported.
 */
#include "logger/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "logger/path_error.h"

namespace tv {
namespace {

// Created, never opened through a link or over a file that is already there (one left by an
// earlier process of the same id is replaced).
Result<int> createTemporary(const std::string& temporary) {
  for (int attempt = 0;; ++attempt) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    // Only the first EEXIST leads to the unlink and another try; a second one, or any other errno,
    // ends the loop.
    if (errno != EEXIST || attempt > 0) return std::unexpected(pathError("open", temporary, errno));
    (void)::unlink(temporary.c_str());
  }
}

Status writeAll(int fd, std::string_view bytes, const std::string& name) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A zero return sets no errno and would loop for ever, so it is reported as EIO.
    if (n <= 0) return std::unexpected(pathError("write", name, n < 0 ? errno : EIO));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::string temporaryBeside(const std::string& path) { return path + "." + std::to_string(::getpid()) + ".tmp"; }

Status writeFileWhole(const std::string& path, std::string_view bytes) {
  const std::string temporary = temporaryBeside(path);
  TV_TRY_ASSIGN(const int fd, createTemporary(temporary));
  Status written = writeAll(fd, bytes, path);
  if (written && ::fsync(fd) != 0) written = std::unexpected(pathError("sync", path, errno));
  // The close runs after a failed write too, so the descriptor is not leaked, but an earlier error
  // is kept.
  if (::close(fd) != 0 && written) written = std::unexpected(pathError("close", path, errno));
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
    written = std::unexpected(pathError("rename", path, errno));
  }
  if (!written) (void)::unlink(temporary.c_str());
  return written;
}

}  // namespace tv
