/*
 * Chooses the time a report is stamped with and writes it as a UTC minute.
 */
#include "report/formats/generated_at.h"

#include <charconv>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "utils/quote.h"

namespace tv::report {

std::string GeneratedAt::text() const {
  std::tm utc{};
  // gmtime_r gives null when the year does not fit its field; the bare seconds are shown then.
  if (gmtime_r(&seconds, &utc) == nullptr) return fmt::format("{} s after 1970-01-01 00:00 UTC", seconds);
  return fmt::format("{:%Y-%m-%d %H:%M} UTC", utc);
}

Result<GeneratedAt> generatedAt(const Environment& environment, const Clock& clock) {
  // An empty variable counts as unset.
  const auto fixed = environment.getNonEmpty("SOURCE_DATE_EPOCH");
  if (!fixed) return GeneratedAt{.seconds = std::chrono::system_clock::to_time_t(clock.now())};
  long long value = 0;
  const auto [end, error] = std::from_chars(fixed->data(), fixed->data() + fixed->size(), value);
  // from_chars stops at the first character it cannot use, so "12x" yields 12 and is caught by the
  // end check.
  if (error != std::errc() || end != fixed->data() + fixed->size() || value < 0 || value > kLastSourceDateEpoch) {
    return failf("SOURCE_DATE_EPOCH {} is not a whole number of seconds from 0 to {} (the end of the year 9999)",
                 quote(*fixed), kLastSourceDateEpoch);
  }
  return GeneratedAt{.seconds = static_cast<std::time_t>(value)};
}

}  // namespace tv::report
