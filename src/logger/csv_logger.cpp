// The run log writes CSV: fields separated by commas, records ended by a single LF, and a field
// quoted only when it must be (logger/csv_field.h).
//
// Each record is gathered in a 4096-byte buffer and the buffer is written out at the end of the
// record, so a record of up to 4096 bytes reaches the file in one write. The first write error
// sticks: later records are refused with it, and Close reports it so a run log that lost
// records never ends as a success.
#include "logger/csv_logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <cerrno>
#include <optional>

#include "logger/csv_field.h"
#include "logger/path_error.h"

namespace tv {
namespace {

class csvLogger final : public Logger {
 public:
  csvLogger(int fd, std::string filename) : fd_(fd), filename_(std::move(filename)) {}
  ~csvLogger() override {
    if (fd_ >= 0) ::close(fd_);
  }
  csvLogger(const csvLogger&) = delete;
  csvLogger& operator=(const csvLogger&) = delete;

  Status Log(const std::vector<std::string>& record) override {
    if (fd_ < 0) return failf("write {}: file already closed", filename_);
    Status written = writeRecord(record);
    flush();  // a failure here sticks and refuses the next record
    return written;
  }

  Status Close() override {
    if (fd_ < 0) return fail("invalid argument");
    flush();
    const int closed = ::close(fd_);
    const int closeErrno = errno;
    fd_ = -1;
    if (writeError_) return std::unexpected(*writeError_);
    if (closed != 0) return std::unexpected(pathError("close", filename_, closeErrno));
    return {};
  }

 private:
  Status writeRecord(const std::vector<std::string>& record) {
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (i > 0) TV_TRY(put(","));
      TV_TRY(putField(record[i]));
    }
    return put("\n");
  }

  Status putField(std::string_view field) {
    if (!csvFieldNeedsQuotes(field)) return put(field);
    TV_TRY(put("\""));
    for (std::size_t quote; (quote = field.find('"')) != std::string_view::npos;) {
      TV_TRY(put(field.substr(0, quote + 1)));
      TV_TRY(put("\""));
      field.remove_prefix(quote + 1);
    }
    TV_TRY(put(field));
    return put("\"");
  }

  // Appends to the buffer, writing it out whenever it fills.
  Status put(std::string_view bytes) {
    if (writeError_) return std::unexpected(*writeError_);
    while (!bytes.empty()) {
      if (used_ == buffer_.size()) {
        flush();
        if (writeError_) return std::unexpected(*writeError_);
      }
      const std::size_t n = std::min(bytes.size(), buffer_.size() - used_);
      bytes.copy(buffer_.data() + used_, n);
      used_ += n;
      bytes.remove_prefix(n);
    }
    return {};
  }

  void flush() {
    if (writeError_ || used_ == 0) return;
    std::size_t done = 0;
    while (done < used_) {
      const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        writeError_ = pathError("write", filename_, n < 0 ? errno : EIO);
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    // Keep what did not reach the file at the front, as a buffered writer does after a short write.
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(done), buffer_.begin() + static_cast<std::ptrdiff_t>(used_),
              buffer_.begin());
    used_ -= done;
  }

  int fd_;
  std::string filename_;
  std::array<char, 4096> buffer_{};
  std::size_t used_ = 0;
  std::optional<Error> writeError_;
};

}  // namespace

Result<std::unique_ptr<Logger>> NewCSVLogger(const std::string& filename) {
  const int fd = ::open(filename.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(pathError("open", filename, errno));
  return std::make_unique<csvLogger>(fd, filename);
}

}  // namespace tv
