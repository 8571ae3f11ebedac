#include "logger/accounts_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <string_view>

#include "logger/csv_field.h"
#include "logger/path_error.h"

namespace tv {
namespace {

void appendAccountsRecord(std::string& out, std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out += ',';
    first = false;
    appendCsvField(out, field);
  }
  out += '\n';
}

// A new file of the process's own beside `path`: created, never opened through a link or over a
// file that is already there (one left by an earlier process of the same id is replaced).
Result<int> createTemporary(const std::string& temporary) {
  for (int attempt = 0;; ++attempt) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST || attempt > 0) return std::unexpected(pathError("open", temporary, errno));
    (void)::unlink(temporary.c_str());
  }
}

Status writeAll(int fd, std::string_view bytes, const std::string& name) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(pathError("write", name, n < 0 ? errno : EIO));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status writeThroughTemporary(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
  TV_TRY_ASSIGN(const int fd, createTemporary(temporary));
  Status written = writeAll(fd, bytes, path);
  if (written && ::fsync(fd) != 0) written = std::unexpected(pathError("sync", path, errno));
  if (::close(fd) != 0 && written) written = std::unexpected(pathError("close", path, errno));
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
    written = std::unexpected(pathError("rename", path, errno));
  }
  if (!written) (void)::unlink(temporary.c_str());
  return written;
}

}  // namespace

std::string formatAccountsFile(const std::vector<AccountsFileRow>& rows) {
  std::string out = "Account,Name,State,OU id,OU path\n";
  for (const AccountsFileRow& row : rows) {
    appendAccountsRecord(out, {row.account, row.name, row.state, row.ouId, row.ouPath});
  }
  return out;
}

Status writeAccountsFile(const std::string& path, const std::vector<AccountsFileRow>& rows) {
  Status written = writeThroughTemporary(path, formatAccountsFile(rows));
  if (!written) (void)::unlink(path.c_str());
  return written;
}

}  // namespace tv
