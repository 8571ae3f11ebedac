/*
 * Reads a file into memory through raw descriptors, with a cap on its size. Both entry points open
 * the path, hand the descriptor to a FileDescriptor that closes it on each way out, and share one
 * read loop that does the limiting. They differ in what a failed open or a directory means: an
 * error for one, an empty optional for the other.
 */
#include "util/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "util/byte_size.h"

namespace tv {
namespace {

// Owns the descriptor; copying is deleted because two owners would close the same number twice. A
// negative value, from a failed open, is kept but not closed.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string systemError(int error) {
  char buffer[256] = {};
  // The returned pointer must be used, not the buffer: this GNU form may return a static string
  // and leave the buffer empty.
  return strerror_r(error, buffer, sizeof buffer);
}

// Reads at most one byte past the limit, which is enough to know the file is too large.
Result<std::string> readAll(int fd, const std::string& path, std::size_t max_bytes, std::string_view what) {
  std::string text;
  std::array<char, 16384> buffer;
  for (;;) {
    // With a limit of 99 and a 100-byte file, this asks for 100 bytes, and the one over triggers
    // the error below.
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
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return failf("failed to read {} {}: {}", what, path, systemError(errno));
  return readAll(fd.get(), path, max_bytes, what);
}

Result<std::optional<std::string>> readBoundedFileIfPresent(const std::string& path, std::size_t max_bytes,
                                                            std::string_view what) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status{};
  // Opening a directory read-only succeeds and only read() would fail, hence the check here.
  if (fd.get() < 0 || (::fstat(fd.get(), &status) == 0 && S_ISDIR(status.st_mode))) return std::optional<std::string>();
  TV_TRY_ASSIGN(auto text, readAll(fd.get(), path, max_bytes, what));
  return std::optional<std::string>(std::move(text));
}

}  // namespace tv
