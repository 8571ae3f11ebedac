/*
 * Holds the arithmetic of retrying: the number of attempts, the quota that pays for retries and
 * the pause before each. What acquireRetryToken takes can come back through recordSuccess, which
 * needs the cost that call returned. The pause does not depend on the quota. One mutex guards both
 * the token count and the built-in generator.
 */
#include "aws/retry/retry_strategy.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tv::aws {

namespace {

int defaultAttempts(RetryMode mode) { return mode == RetryMode::Legacy ? 5 : 3; }

// x-amz-retry-after: a whole number of milliseconds, digits only. A number too large to hold asks
// for the longest wait there is; backoff() bounds every hint before it becomes a wait.
std::optional<long long> parseMilliseconds(const std::optional<std::string>& text) {
  // The digit check comes first because from_chars would accept a minus sign.
  if (!text || text->empty() || text->find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  long long value = 0;
  auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<long long>::max();
  if (ec != std::errc{} || ptr != text->data() + text->size()) return std::nullopt;
  return value;
}

}  // namespace

// A configured count of zero or less falls back to the mode's default.
RetryStrategy::RetryStrategy(RetryMode mode, std::optional<int> maxAttempts, std::function<double()> random)
    : max_attempts_(maxAttempts && *maxAttempts > 0 ? *maxAttempts : defaultAttempts(mode)),
      random_(std::move(random)),
      generator_(std::random_device{}()) {}

double RetryStrategy::nextRandom() const {
  if (random_) return random_();
  // Drawing changes the generator, hence the lock even in a const method; the mutex is not
  // recursive, so callers must not hold it.
  std::lock_guard lock(mutex_);
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator_);
}

std::optional<int> RetryStrategy::acquireRetryToken(FailureClass kind) {
  const int cost = kind == FailureClass::Throttling ? kThrottlingRetryCost : kRetryCost;
  std::lock_guard lock(mutex_);
  if (tokens_ < cost) return std::nullopt;
  tokens_ -= cost;
  return cost;
}

std::chrono::milliseconds RetryStrategy::backoff(int retryIndex, FailureClass kind,
                                                 const std::optional<std::string>& retryAfter) const {
  using std::chrono::milliseconds;
  const double base = static_cast<double>((kind == FailureClass::Throttling ? kThrottlingBase : kBase).count());
  // The ceiling doubles with each retry: 50 ms becomes 400 ms at index 3, and throttling's 1000 ms
  // reaches the 20000 ms cap at index 5. Limiting the exponent to 30 changes no result, as the cap
  // applies long before.
  const double ceiling = std::min(base * std::ldexp(1.0, std::min(retryIndex, 30)),
                                  static_cast<double>(kMaxBackoff.count()));
  const auto computed = milliseconds(static_cast<long long>(nextRandom() * ceiling));
  if (auto hint = parseMilliseconds(retryAfter)) {
    // The hint can only lengthen the pause, by 5 s at most: with 500 ms computed, a hint of 100
    // gives 500, 2000 gives 2000 and 900000 gives 5500.
    return std::max(computed, std::min(milliseconds(*hint), computed + kMaxRetryAfterExtension));
  }
  return computed;
}

void RetryStrategy::recordSuccess(std::optional<int> lastRetryCost) {
  std::lock_guard lock(mutex_);
  // The cap keeps a long run of successes from saving up more than a full quota.
  tokens_ = std::min(kQuotaCapacity, tokens_ + lastRetryCost.value_or(1));
}

int RetryStrategy::availableTokens() const {
  std::lock_guard lock(mutex_);
  return tokens_;
}

}  // namespace tv::aws
