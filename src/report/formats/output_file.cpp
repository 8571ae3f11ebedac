#include "report/formats/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "report/read/os_error_text.h"
#include "base/environment.h"

namespace tv::report {
namespace {

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new empty file named from `pattern` (ending in XXXXXX), closed; its path.
Result<std::string> makeTemporaryFile(std::string pattern, const std::string& shownName) {
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return failf("write {}: {}", shownName, osErrorText(errno));
  ::close(fd);
  return pattern;
}

mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

Status writeBytes(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return fail(osErrorText(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int writeErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written) return fail(osErrorText(writeErrno));
  if (!closed) return fail(osErrorText(errno));
  return {};
}

}  // namespace

Status writeFileWhole(const std::string& path, const FileFiller& fill) {
  // A device, a pipe or a link (-o /dev/stdout) is written through: renaming over it would
  // replace the device or the link instead of writing to what it stands for.
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    if (Status filled = fill(path); !filled) return failf("write {}: {}", path, filled.error().text());
    return {};
  }
  const std::string pattern = fmt::format("{}/.{}.XXXXXX", directoryOf(path), baseNameOf(path));
  TV_TRY_ASSIGN(const std::string temporary, makeTemporaryFile(pattern, path));
  Status filled = fill(temporary);
  if (filled && ::chmod(temporary.c_str(), newFileMode()) != 0) filled = fail(osErrorText(errno));
  if (filled && std::rename(temporary.c_str(), path.c_str()) != 0) filled = fail(osErrorText(errno));
  if (!filled) {
    ::unlink(temporary.c_str());
    return failf("write {}: {}", path, filled.error().text());
  }
  return {};
}

Status writeFileWhole(const std::string& path, std::string_view bytes) {
  return writeFileWhole(path, [bytes](const std::string& temporary) { return writeBytes(temporary, bytes); });
}

Result<std::string> bytesOfFile(const FileFiller& fill) {
  const std::string directory = processEnvironment().getNonEmpty("TMPDIR").value_or("/tmp");
  TV_TRY_ASSIGN(const std::string temporary,
                makeTemporaryFile(directory + "/aws-tallyvane-report.XXXXXX", "a temporary file in " + directory));
  Status filled = fill(temporary);
  std::string bytes;
  if (filled) {
    std::ifstream in(temporary, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) filled = failf("read {}: {}", temporary, osErrorText(errno));
  }
  ::unlink(temporary.c_str());
  if (!filled) return std::unexpected(filled.error());
  return bytes;
}

}  // namespace tv::report
