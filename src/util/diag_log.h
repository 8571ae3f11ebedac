#pragma once
// The diagnostic logger: time-stamped lines on standard error.
//
// Every line begins with the local date and time, "YYYY/MM/DD HH:MM:SS ", and ends in a line feed
// (added when the message has none). Lines are written one at a time, each until its last byte,
// so lines of counters that fail at the same time never interleave, however long they are. The fatal form writes its line,
// flushes standard output (so lines printed before it are not lost) and ends the process with
// status 1 at once, running no destructors or exit handlers.

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace tv::diag {

// The line as it is written for `message` at the current local time.
std::string formatLine(std::string_view message);

// Writes one diagnostic line to standard error.
void write(std::string_view message);

// Writes one diagnostic line to standard error and ends the process with exit status 1.
[[noreturn]] void fatal(std::string_view message);

template <typename... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
  write(fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
[[noreturn]] void fatalf(fmt::format_string<Args...> format, Args&&... args) {
  fatal(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace tv::diag
