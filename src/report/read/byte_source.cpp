/*
 * Implements the byte sources: over a file descriptor, over a text in memory, and over a text
 * followed by another source. Callers reach them through the functions at the end and see only
 * ByteSource. They call read until it gives 0 or fails, and must accept fewer bytes than the
 * buffer holds before the end.
 */
#include "report/read/byte_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "report/read/os_error_text.h"

namespace tv::report {
namespace {

class fdSource final : public ByteSource {
 public:
  // The descriptor is closed on destruction only when `owned` is true; standard input passes false
  // and stays open.
  fdSource(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned) {}
  ~fdSource() override {
    if (owned_) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  fdSource(const fdSource&) = delete;
  fdSource& operator=(const fdSource&) = delete;

  Result<std::size_t> read(std::span<char> buffer) override {
    // A read interrupted by a signal before it got any bytes is tried again; any other failure is
    // returned with the source's name.
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return failf("read {}: {}", name_, osErrorText(errno));
    }
  }

 private:
  int fd_;
  std::string name_;
  bool owned_;
};

class textSourceImpl final : public ByteSource {
 public:
  // A chunk of 0 becomes 1, since a read of 0 bytes would tell the caller that the text has ended.
  textSourceImpl(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(std::max<std::size_t>(chunk, 1)) {}

  Result<std::size_t> read(std::span<char> buffer) override {
    const std::size_t n = std::min({buffer.size(), chunk_, text_.size() - offset_});
    std::memcpy(buffer.data(), text_.data() + offset_, n);
    offset_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t offset_ = 0;
};

class prefixedSourceImpl final : public ByteSource {
 public:
  prefixedSourceImpl(std::string head, ByteSource& rest) : head_(std::move(head)), rest_(rest) {}

  Result<std::size_t> read(std::span<char> buffer) override {
    // An empty head sends the very first read on to `rest_`. A single read does not join the two,
    // so the last one from the head may come back short.
    if (offset_ == head_.size()) return rest_.read(buffer);
    const std::size_t n = std::min(buffer.size(), head_.size() - offset_);
    std::memcpy(buffer.data(), head_.data() + offset_, n);
    offset_ += n;
    return n;
  }

 private:
  std::string head_;
  // Held by reference, so the other source must outlive this one.
  ByteSource& rest_;
  std::size_t offset_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> prefixedSource(std::string head, ByteSource& rest) {
  return std::make_unique<prefixedSourceImpl>(std::move(head), rest);
}

Result<std::unique_ptr<ByteSource>> openFileSource(const std::string& path) {
  // O_CLOEXEC keeps the descriptor from passing to a program this process executes. A directory
  // can be opened this way too; it fails only at the first read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failf("open {}: {}", path, osErrorText(errno));
  return std::make_unique<fdSource>(fd, path, true);
}

std::unique_ptr<ByteSource> standardInputSource() {
  return std::make_unique<fdSource>(STDIN_FILENO, "standard input", false);
}

std::unique_ptr<ByteSource> textSource(std::string text, std::size_t chunk) {
  return std::make_unique<textSourceImpl>(std::move(text), chunk);
}

}  // namespace tv::report
