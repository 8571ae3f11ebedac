#include "base/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <expected>
#include <utility>

#include <fmt/format.h>

#include "base/byte_size.h"

namespace tv {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string systemError(int error) {
  char buffer[256] = {};
  return strerror_r(error, buffer, sizeof buffer);
}

std::string_view kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a plain file";
}

struct OpenFailure {
  Error error;
  bool could_not_open = false;  // rather than a file of the wrong kind
};

// Linux's null device (major 1, minor 3) under whatever name: it reads as an empty file at once.
// Scripts name it to mean "no such file" (AWS_CONFIG_FILE=/dev/null).
bool isNullDevice(const struct stat& status) {
  return S_ISCHR(status.st_mode) && ::major(status.st_rdev) == 1 && ::minor(status.st_rdev) == 3;
}

bool isReadable(const struct stat& status) { return S_ISREG(status.st_mode) || isNullDevice(status); }

OpenFailure notRegular(const std::string& path, mode_t mode, std::string_view what) {
  return {Error(fmt::format("{} {} is {}, not a regular file", what, path, kindOf(mode)))};
}

// Looks at the file before opening it, so that a device is never opened at all, and again through
// the descriptor, in case the name was pointed elsewhere in between. O_NONBLOCK makes opening a
// FIFO return at once; it changes nothing for a regular file.
std::expected<FileDescriptor, OpenFailure> openRegular(const std::string& path, std::string_view what) {
  struct stat status{};
  if (::stat(path.c_str(), &status) == 0 && !isReadable(status))
    return std::unexpected(notRegular(path, status.st_mode, what));
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0)
    return std::unexpected(OpenFailure{Error(fmt::format("failed to read {} {}: {}", what, path, systemError(errno))), true});
  if (::fstat(fd.get(), &status) != 0)
    return std::unexpected(OpenFailure{Error(fmt::format("failed to read {} {}: {}", what, path, systemError(errno)))});
  if (!isReadable(status)) return std::unexpected(notRegular(path, status.st_mode, what));
  return fd;
}

// Reads at most one byte past the limit, which is enough to know the file is too large.
Result<std::string> readAll(int fd, const std::string& path, std::size_t max_bytes, std::string_view what) {
  std::string text;
  std::array<char, 16384> buffer;
  for (;;) {
    const std::size_t wanted = std::min(buffer.size(), max_bytes + 1 - text.size());
    const ssize_t n = ::read(fd, buffer.data(), wanted);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failf("failed to read {} {}: {}", what, path, systemError(errno));
    if (n == 0) return text;
    text.append(buffer.data(), static_cast<std::size_t>(n));
    if (text.size() > max_bytes) return failf("{} {} is larger than {}", what, path, formatByteSize(max_bytes));
  }
}

}  // namespace

Result<std::string> readBoundedFile(const std::string& path, std::size_t max_bytes, std::string_view what) {
  auto fd = openRegular(path, what);
  if (!fd) return std::unexpected(std::move(fd.error().error));
  return readAll(fd->get(), path, max_bytes, what);
}

Result<std::optional<std::string>> readBoundedFileIfPresent(const std::string& path, std::size_t max_bytes,
                                                            std::string_view what) {
  auto fd = openRegular(path, what);
  if (!fd && fd.error().could_not_open) return std::optional<std::string>();
  if (!fd) return std::unexpected(std::move(fd.error().error));
  TV_TRY_ASSIGN(auto text, readAll(fd->get(), path, max_bytes, what));
  return std::optional<std::string>(std::move(text));
}

Status checkReadableRegularFile(const std::string& path, std::string_view what) {
  auto fd = openRegular(path, what);
  if (!fd) return std::unexpected(std::move(fd.error().error));
  return {};
}

}  // namespace tv
