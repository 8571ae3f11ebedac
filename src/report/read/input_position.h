#pragma once
// Errors and warnings about the input name the place they concern, as in
// "aws-tallyvane.csv:12: count "x" is not a whole number".

#include <cstddef>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/error.h"

namespace tv::report {

inline std::string atLine(std::string_view source, std::size_t line, std::string_view text) {
  return fmt::format("{}:{}: {}", source, line, text);
}

inline std::unexpected<Error> failAtLine(std::string_view source, std::size_t line, std::string_view text) {
  return std::unexpected(Error(atLine(source, line, text)));
}

}  // namespace tv::report
