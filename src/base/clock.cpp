/*
 * Supplies the real clock as one shared instance, made on the first systemClock() call and handed
 * to every later caller.
 */
#include "base/clock.h"

#include <thread>

namespace tv {
namespace {

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }
  void sleepFor(std::chrono::milliseconds duration) const override { std::this_thread::sleep_for(duration); }
};

}  // namespace

std::shared_ptr<const Clock> systemClock() {
  static const auto clock = std::make_shared<const SystemClock>();
  return clock;
}

}  // namespace tv
