// The run log writes CSV: fields separated by commas, records ended by a single LF, and a field
// quoted only when it must be: when it holds a comma, a double quote, CR or LF, when it is the
// two characters \. (which some readers take as an end-of-data mark), or when it begins with a
// white-space character (which some readers trim). Inside quotes a double quote is doubled and
// everything else is written as is.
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
#include <cctype>
#include <cerrno>
#include <optional>
#include <system_error>

#include "utils/utf8.h"

namespace tv {
namespace {

// The OS's text for `err`, in the lower case that the system's messages use.
std::string errnoText(int err) {
  std::string text = std::generic_category().message(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

Error pathError(std::string_view op, std::string_view path, int err) {
  return Error(fmt::format("{} {}: {}", op, path, errnoText(err)));
}

bool isCsvSpace(char32_t rune) {
  switch (rune) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return rune >= 0x2000 && rune <= 0x200A;
  }
}

bool fieldNeedsQuotes(std::string_view field) {
  if (field.empty()) return false;
  if (field == "\\.") return true;
  if (field.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  const utf8::Decoded first = utf8::decodeFirst(field);
  return first.valid && isCsvSpace(first.rune);
}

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
    if (!fieldNeedsQuotes(field)) return put(field);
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
