#pragma once
// The offset between the services' clock and ours, added to the signing time. It is learned from
// the Date header of the services' answers: at once from an answer that rejected a request for
// its signing time, and from any other answer when it shows the offset off by kSignificant or
// more (less than SigV4's five-minute window, far more than the Date header's one-second grain
// and the answer's travel time), as the AWS SDK for JavaScript does.

#include <atomic>
#include <chrono>
#include <optional>
#include <string_view>

#include "util/clock.h"

namespace tv::aws {

// Parses an HTTP date in RFC 1123 form: "Tue, 15 Dec 2026 03:13:25 GMT". A date before 2000 or
// after 2199 is no service's time and reads as nothing, like a malformed one.
std::optional<Clock::TimePoint> parseHttpDate(std::string_view text);

class ClockSkew {
 public:
  // A skew worth correcting.
  static constexpr std::chrono::minutes kSignificant{4};

  std::chrono::milliseconds offset() const { return std::chrono::milliseconds(offset_ms_.load()); }
  Clock::TimePoint adjust(Clock::TimePoint local) const { return local + offset(); }

  // Takes the service's time `serverTime`, seen at local time `local`, as the offset from now on.
  // Returns the measured skew.
  std::chrono::milliseconds learn(Clock::TimePoint serverTime, Clock::TimePoint local);

  // Takes it only when the current offset is off by kSignificant or more.
  void observe(Clock::TimePoint serverTime, Clock::TimePoint local);

 private:
  std::atomic<long long> offset_ms_{0};
};

}  // namespace tv::aws
