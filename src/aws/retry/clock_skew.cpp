#include "aws/retry/clock_skew.h"

#include <ctime>
#include <string>

namespace tv::aws {
namespace {

constexpr int kFirstPlausibleYear = 2000;
constexpr int kLastPlausibleYear = 2199;

std::chrono::milliseconds measure(Clock::TimePoint serverTime, Clock::TimePoint local) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  // In milliseconds since the epoch each, so that no difference of two valid times overflows.
  return duration_cast<milliseconds>(serverTime.time_since_epoch()) - duration_cast<milliseconds>(local.time_since_epoch());
}

}  // namespace

std::optional<Clock::TimePoint> parseHttpDate(std::string_view text) {
  std::tm parts{};
  const std::string copy(text);
  const char* end = strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  if (end == nullptr || *end != '\0') return std::nullopt;
  const int year = parts.tm_year + 1900;
  if (year < kFirstPlausibleYear || year > kLastPlausibleYear) return std::nullopt;
  const std::time_t seconds = timegm(&parts);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return Clock::TimePoint(std::chrono::seconds(seconds));
}

std::chrono::milliseconds ClockSkew::learn(Clock::TimePoint serverTime, Clock::TimePoint local) {
  const auto skew = measure(serverTime, local);
  offset_ms_.store(skew.count());
  return skew;
}

void ClockSkew::observe(Clock::TimePoint serverTime, Clock::TimePoint local) {
  const auto skew = measure(serverTime, local);
  if (std::chrono::abs(skew - offset()) >= kSignificant) offset_ms_.store(skew.count());
}

}  // namespace tv::aws
