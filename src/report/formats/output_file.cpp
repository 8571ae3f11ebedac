/*
 * Decides from the state of the path how the output reaches it, then writes it that way. routeOf
 * makes the choice, and both the early check and the write itself call it, so they refuse the same
 * things. Regular files are filled under a temporary name and renamed into place. Descriptors and
 * devices receive bytes that were first collected in full, so a writer that fails sends them
 * nothing. The temporary file is owned by an object that unlinks it on each return before the
 * rename.
 */
#include "report/formats/output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include <fmt/format.h>

#include "report/read/os_error_text.h"
#include "base/environment.h"

namespace tv::report {
namespace {

// "out/a.csv" gives "out", "/a.csv" gives "/", and a bare "a.csv" gives ".", so a name can always
// be appended after a slash.
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An inode number is unique only within its device, so both must match.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The kernel's interfaces that show as regular files but are no files: a temporary file cannot
// be made beside them and writing them is no report.
bool onPseudoFileSystem(const std::string& path) {
  struct statfs fs {};
  // When the file system cannot be determined, the path counts as an ordinary one.
  if (::statfs(path.c_str(), &fs) != 0) return false;
  constexpr std::array<unsigned long, 10> kPseudo{PROC_SUPER_MAGIC,   SYSFS_MAGIC,     CGROUP_SUPER_MAGIC,
                                                  CGROUP2_SUPER_MAGIC, DEBUGFS_MAGIC,  TRACEFS_MAGIC,
                                                  SECURITYFS_MAGIC,   BPF_FS_MAGIC,    EFIVARFS_MAGIC,
                                                  PSTOREFS_MAGIC};
  const auto type = static_cast<unsigned long>(fs.f_type);
  return std::ranges::find(kPseudo, type) != kPseudo.end();
}

// The descriptor of standard output or standard error when `target` is the file it writes to.
std::optional<int> standardDescriptorOf(const struct stat& target) {
  // Standard output is tried first and wins when both descriptors lead to the same file.
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat open {};
    if (::fstat(fd, &open) == 0 && sameFile(open, target)) return fd;
  }
  return std::nullopt;
}

// How -o reaches its file.
struct OutputRoute {
  enum class Kind { Replace, Descriptor, OpenDevice } kind = Kind::Replace;
  std::string replaced;        // Replace: the regular file (a link's target) or the new file's path
  std::optional<mode_t> mode;  // Replace: the existing file's mode, to keep
  // Owner and group mean something only when `mode` is set.
  uid_t owner = 0;
  gid_t group = 0;
  int fd = -1;                 // Descriptor
};

OutputRoute routeOfKind(OutputRoute::Kind kind) {
  OutputRoute route;
  route.kind = kind;
  return route;
}

Result<OutputRoute> routeOf(const std::string& path) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) {
    if (errno != ENOENT) return fail(osErrorText(errno));
    struct stat link {};
    // stat follows the link and finds nothing, while lstat sees the link itself.
    if (::lstat(path.c_str(), &link) == 0) return fail("a symbolic link to a file that does not exist");
    OutputRoute route = routeOfKind(OutputRoute::Kind::Replace);
    route.replaced = path;
    return route;
  }
  // Must come before the checks of the file's type: the descriptor may lead to a regular file, and
  // renaming over that would leave the shell's descriptor on the old one.
  if (const auto fd = standardDescriptorOf(target)) {
    OutputRoute route = routeOfKind(OutputRoute::Kind::Descriptor);
    route.fd = *fd;
    return route;
  }
  if (S_ISDIR(target.st_mode)) return fail(osErrorText(EISDIR));
  if (!S_ISREG(target.st_mode)) return routeOfKind(OutputRoute::Kind::OpenDevice);
  if (onPseudoFileSystem(path)) return fail("not a regular file");
  // A rename needs write permission on the directory only, so without this check a read-only file
  // would be replaced. AT_EACCESS tests the effective user and group, the ones that count when
  // writing.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return fail(osErrorText(errno));
  OutputRoute route = routeOfKind(OutputRoute::Kind::Replace);
  route.replaced = path;
  // Keeps the permission, set-ID and sticky bits and drops the bits that give the file type.
  route.mode = target.st_mode & 07777;
  route.owner = target.st_uid;
  route.group = target.st_gid;
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // Replace what the link leads to and keep the link.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return fail(osErrorText(errno));
    route.replaced = resolved.get();
  }
  return route;
}

mode_t newFileMode() {
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A temporary file that is removed unless it was renamed into place, however the run leaves.
class temporaryFile {
 public:
  explicit temporaryFile(std::string path) : path_(std::move(path)) {}
  ~temporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  temporaryFile(const temporaryFile&) = delete;
  temporaryFile& operator=(const temporaryFile&) = delete;

  const std::string& path() const { return path_; }
  // Call this after the rename: with the path empty the destructor removes nothing.
  void kept() { path_.clear(); }

 private:
  std::string path_;
};

// A new empty file named from `pattern` (ending in XXXXXX), closed.
Result<std::unique_ptr<temporaryFile>> makeTemporaryFile(std::string pattern) {
  // mkstemp writes the chosen name over the Xs, so `pattern` holds the real path from here on.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return fail(osErrorText(errno));
  ::close(fd);
  return std::make_unique<temporaryFile>(std::move(pattern));
}

Status writeBytes(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return fail(osErrorText(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Saved because fclose may change errno.
  const int writeErrno = errno;
  // Buffered bytes may reach the file only now, so a full disk can first show here.
  const bool closed = std::fclose(file) == 0;
  if (!written) return fail(osErrorText(writeErrno));
  if (!closed) return fail(osErrorText(errno));
  return {};
}

Status replaceWhole(const OutputRoute& route, const FileFiller& fill) {
  // The same directory means the same file system, which rename requires. For "out/a.csv" the
  // pattern is "out/.a.csv.XXXXXX".
  const std::string pattern = fmt::format("{}/.{}.XXXXXX", directoryOf(route.replaced), baseNameOf(route.replaced));
  Result<std::unique_ptr<temporaryFile>> temporary = makeTemporaryFile(pattern);
  if (!temporary) {
    return failf("cannot make a temporary file in {}: {}", directoryOf(route.replaced), temporary.error().text());
  }
  const std::string& path = (*temporary)->path();
  TV_TRY(fill(path));
  // The owner is set before the mode because chown can clear the set-ID bits that chmod then
  // restores.
  if (route.mode) {
    [[maybe_unused]] const int owned = ::chown(path.c_str(), route.owner, route.group);  // kept where the process may
  }
  // mkstemp creates the file for its owner alone (0600), so a new file needs its mode set as well.
  if (::chmod(path.c_str(), route.mode.value_or(newFileMode())) != 0) return fail(osErrorText(errno));
  if (std::rename(path.c_str(), route.replaced.c_str()) != 0) return fail(osErrorText(errno));
  (*temporary)->kept();
  return {};
}

Status writeThrough(const std::string& path, const OutputRoute& route, const FileFiller& fill) {
  TV_TRY_ASSIGN(const std::string bytes, bytesOfFile(fill));
  if (route.kind == OutputRoute::Kind::Descriptor) return writeToDescriptor(route.fd, bytes);
  // There is no O_CREAT or O_TRUNC because the target exists and is not a regular file. O_NOCTTY
  // keeps a terminal from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(osErrorText(errno));
  Status written = writeToDescriptor(fd, bytes);
  // A failed close is reported only when the writing succeeded, so the first error is the one
  // kept.
  if (::close(fd) != 0 && written) written = fail(osErrorText(errno));
  return written;
}

}  // namespace

Status checkOutputFile(const std::string& path, const std::vector<InputFile>& inputs) {
  struct stat target {};
  // A path that does not exist yet cannot be one of the inputs.
  if (::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
    for (const InputFile& input : inputs) {
      struct stat read {};
      // For "-" the open descriptor is examined, which also finds a file the shell redirected to
      // standard input.
      const bool known = input.path == "-" ? ::fstat(STDIN_FILENO, &read) == 0 : ::stat(input.path.c_str(), &read) == 0;
      if (known && sameFile(read, target)) {
        return failf("-o {} is the {} {} that the report reads: name another file", path, input.role,
                     input.path == "-" ? "on standard input" : input.path);
      }
    }
  }
  if (Result<OutputRoute> route = routeOf(path); !route) return failf("write {}: {}", path, route.error().text());
  return {};
}

Status writeOutputFile(const std::string& path, const FileFiller& fill) {
  // Worked out again here, since the path may have changed since checkOutputFile ran.
  Result<OutputRoute> route = routeOf(path);
  Status written = !route                                         ? Status(std::unexpected(route.error()))
                   : route->kind == OutputRoute::Kind::Replace ? replaceWhole(*route, fill)
                                                                  : writeThrough(path, *route, fill);
  if (!written) return failf("write {}: {}", path, written.error().text());
  return {};
}

Status writeOutputFile(const std::string& path, std::string_view bytes) {
  // The lambda holds only a view, which is enough because it is called before this function
  // returns.
  return writeOutputFile(path, [bytes](const std::string& file) { return writeBytes(file, bytes); });
}

Result<std::string> bytesOfFile(const FileFiller& fill) {
  const std::string directory = processEnvironment().getNonEmpty("TMPDIR").value_or("/tmp");
  Result<std::unique_ptr<temporaryFile>> temporary = makeTemporaryFile(directory + "/aws-tallyvane-report.XXXXXX");
  if (!temporary) return failf("write a temporary file in {}: {}", directory, temporary.error().text());
  const std::string& path = (*temporary)->path();
  TV_TRY(fill(path));
  std::ifstream in(path, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
  // Reaching the end of the file does not set badbit, so only a real read error ends up here.
  if (in.bad()) return failf("read {}: {}", path, osErrorText(errno));
  return bytes;
}

Status writeToDescriptor(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno and would repeat forever, so it is reported as EIO.
    if (n <= 0) return fail(osErrorText(n < 0 ? errno : EIO));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace tv::report
