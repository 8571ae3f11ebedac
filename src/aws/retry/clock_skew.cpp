#include "aws/retry/clock_skew.h"

#include <ctime>
#include <string>

namespace tv::aws {

std::optional<Clock::TimePoint> parseHttpDate(std::string_view text) {
  std::tm parts{};
  const std::string copy(text);
  const char* end = strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  if (end == nullptr || *end != '\0') return std::nullopt;
  std::time_t seconds = timegm(&parts);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(seconds);
}

std::chrono::milliseconds ClockSkew::learn(Clock::TimePoint serverTime, Clock::TimePoint local) {
  auto skew = std::chrono::duration_cast<std::chrono::milliseconds>(serverTime - local);
  offset_ms_.store(skew.count());
  return skew;
}

}  // namespace tv::aws
