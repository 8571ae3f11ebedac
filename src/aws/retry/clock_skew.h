#pragma once
// The offset between the services' clock and ours, learned from the Date header of a response
// that rejected a request for its signing time, and added to the signing time from then on.

#include <atomic>
#include <chrono>
#include <optional>
#include <string_view>

#include "util/clock.h"

namespace tv::aws {

// Parses an HTTP date in RFC 1123 form: "Tue, 15 Dec 2026 03:13:25 GMT".
std::optional<Clock::TimePoint> parseHttpDate(std::string_view text);

class ClockSkew {
 public:
  // A skew worth correcting for a signature that was rejected without a skew code.
  static constexpr std::chrono::minutes kSignificant{4};

  std::chrono::milliseconds offset() const { return std::chrono::milliseconds(offset_ms_.load()); }
  Clock::TimePoint adjust(Clock::TimePoint local) const { return local + offset(); }

  // Learns the offset from the service's time `serverTime` as seen at local time `local`.
  // Returns the measured skew.
  std::chrono::milliseconds learn(Clock::TimePoint serverTime, Clock::TimePoint local);

 private:
  std::atomic<long long> offset_ms_{0};
};

}  // namespace tv::aws
