#pragma once
// The clock seam: credential expiry, retry backoff and clock-skew correction read time and sleep
// through a Clock, so tests substitute a manual clock and never sleep.

#include <chrono>
#include <memory>

namespace tv {

class Clock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  virtual void sleepFor(std::chrono::milliseconds duration) const = 0;
};

// The real wall clock; shared, stateless.
std::shared_ptr<const Clock> systemClock();

}  // namespace tv
