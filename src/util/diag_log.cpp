#include "util/diag_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include <unistd.h>

#include "util/diag_sink.h"

namespace tv::diag {
namespace {

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

std::string formatLine(std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  size_t n = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line(stamp, n);
  line.append(message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  return line;
}

void write(std::string_view message) {
  std::string line = formatLine(message);
  if (Sink* sink = currentSink()) return sink->line(std::move(line));
  writeLine(line);
}

void fatal(std::string_view message) {
  std::string line = formatLine(message);
  if (Sink* sink = currentSink()) sink->fatal(std::move(line));
  fatalLine(line);
}

void writeLine(std::string_view line) { writeAll(STDERR_FILENO, line); }

void fatalLine(std::string_view line) {
  std::fflush(stdout);
  writeLine(line);
  std::_Exit(1);
}

}  // namespace tv::diag
