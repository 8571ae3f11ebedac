/*
 * Serves credentials from memory and calls the wrapped source only when they are missing, expired
 * or close to expiry. The mutable state sits behind one mutex, which is released while the source
 * is being asked. The refreshing_ flag admits one refresher at a time; other callers return what
 * is held if it is still valid, or wait for generation_ to change and then share the outcome.
 */
#include "aws/credentials/cached_provider.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace tv::aws {
namespace {

class CachedProvider final : public CredentialsProvider {
 public:
  CachedProvider(std::shared_ptr<CredentialsProvider> source, std::shared_ptr<const Clock> clock, CacheTiming timing)
      : source_(std::move(source)), clock_(clock ? std::move(clock) : systemClock()), timing_(timing) {}

  Result<Credentials> resolve() override {
    std::unique_lock lock(mutex_);
    while (true) {
      const auto now = clock_->now();
      if (held_ && !needsRefresh(*held_, now)) return *held_;
      if (!refreshing_) break;
      if (held_ && stillValid(*held_, now)) return *held_;
      const auto generation = generation_;
      // Waits on the generation, not on refreshing_, because another caller may start a new
      // refresh before this thread wakes, and the flag would then be true again.
      refreshed_.wait(lock, [&] { return generation_ != generation; });
      if (!last_outcome_) return std::unexpected(*last_outcome_.error());
      if (held_) return *held_;
    }
    refreshing_ = true;
    lock.unlock();
    auto fetched = source_->resolve();
    lock.lock();
    refreshing_ = false;
    ++generation_;
    // Taken after the source has returned, so the retry interval runs from the end of the attempt,
    // however long it took.
    last_attempt_ = clock_->now();
    if (fetched) {
      held_ = *fetched;
      last_outcome_ = {};
    } else {
      last_outcome_ = std::unexpected(std::make_shared<Error>(fetched.error()));
    }
    refreshed_.notify_all();
    if (!fetched && held_ && stillValid(*held_, clock_->now())) return *held_;
    return fetched;
  }

 private:
  static bool stillValid(const Credentials& credentials, Clock::TimePoint now) {
    return !credentials.CanExpire || !credentials.Expires || now < *credentials.Expires;
  }

  bool needsRefresh(const Credentials& credentials, Clock::TimePoint now) const {
    if (!credentials.CanExpire || !credentials.Expires) return false;
    if (!stillValid(credentials, now)) return true;
    // With a 5 minute window and an expiry at 12:00, 11:54 needs no refresh, while 11:55 already
    // does.
    if (now + timing_.refresh_window < *credentials.Expires) return false;
    // Inside the refresh window: ask again, but not more often than the retry interval.
    return !last_attempt_ || now >= *last_attempt_ + timing_.retry_interval;
  }

  const std::shared_ptr<CredentialsProvider> source_;
  const std::shared_ptr<const Clock> clock_;
  const CacheTiming timing_;

  std::mutex mutex_;
  std::condition_variable refreshed_;
  std::optional<Credentials> held_;
  bool refreshing_ = false;
  std::uint64_t generation_ = 0;
  std::expected<void, std::shared_ptr<Error>> last_outcome_;
  std::optional<Clock::TimePoint> last_attempt_;
};

}  // namespace

std::shared_ptr<CredentialsProvider> makeCachedProvider(std::shared_ptr<CredentialsProvider> source,
                                                        std::shared_ptr<const Clock> clock, CacheTiming timing) {
  return std::make_shared<CachedProvider>(std::move(source), std::move(clock), timing);
}

}  // namespace tv::aws
