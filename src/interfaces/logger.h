#pragma once
// Logger: the run-log interface. Producers hold it without knowing the file behind it, and none
// of them acts on what it returns.

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"

namespace tv {

class Logger {
 public:
  virtual ~Logger() = default;
  virtual Status Close() = 0;
  // Writes one record of text fields.
  virtual Status Log(const std::vector<std::string>& record) = 0;

  // Formats a message and writes it as a record of exactly one field.
  template <typename... Args>
  Status Logf(fmt::format_string<Args...> format, Args&&... args) {
    return Log({fmt::format(format, std::forward<Args>(args)...)});
  }
};

}  // namespace tv
