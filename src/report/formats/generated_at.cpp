#include "report/formats/generated_at.h"

#include <charconv>

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace tv::report {

std::string GeneratedAt::text() const {
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return fmt::format("{:%Y-%m-%d %H:%M} UTC", utc);
}

GeneratedAt generatedAt(const Environment& environment, const Clock& clock) {
  if (const auto fixed = environment.getNonEmpty("SOURCE_DATE_EPOCH")) {
    long long value = 0;
    const auto [end, error] = std::from_chars(fixed->data(), fixed->data() + fixed->size(), value);
    if (error == std::errc() && end == fixed->data() + fixed->size() && value >= 0) {
      return {.seconds = static_cast<std::time_t>(value)};
    }
  }
  return {.seconds = std::chrono::system_clock::to_time_t(clock.now())};
}

}  // namespace tv::report
