/*
 * Reads the concurrency variable and passes its text to a digits-only parser. The parser gives the
 * same empty result for malformed and for too large numbers, so one message covers both, and zero
 * as well.
 */
#include "app/concurrency_setting.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "utils/quote.h"

namespace tv {
namespace {

std::optional<std::size_t> wholeNumberUpToMax(std::string_view text) {
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::size_t value = 0;
  for (char digit : text) {
    value = value * 10 + static_cast<std::size_t>(digit - '0');
    // Checking after each digit rules out overflow: value is at most 64 before the next step,
    // which then gives at most 649.
    if (value > kMaxConcurrency) return std::nullopt;
  }
  return value;
}

}  // namespace

Result<std::size_t> concurrencySetting(const Environment& environment) {
  const std::optional<std::string> value = environment.get(kConcurrencyVariable);
  if (!value || value->empty()) return kDefaultConcurrency;
  const std::optional<std::size_t> number = wholeNumberUpToMax(*value);
  if (!number || *number < 1) {
    return std::unexpected(Error(fmt::format("Invalid {} {}: want a whole number from 1 to {}", kConcurrencyVariable,
                                             quote(*value), kMaxConcurrency)));
  }
  return *number;
}

}  // namespace tv
