#pragma once
// The standard retry mode of the AWS SDKs (the current rules): a number of attempts, exponential
// backoff with full jitter and a cap, the service's x-amz-retry-after hint, and a retry quota that
// stops a client from retrying when most of its recent requests failed. One strategy belongs to
// one client and is safe for concurrent use.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <random>

#include "aws/client_config.h"
#include "aws/retry/failure_class.h"

namespace tv::aws {

class RetryStrategy {
 public:
  static constexpr int kQuotaCapacity = 500;
  static constexpr int kThrottlingRetryCost = 5;
  static constexpr int kRetryCost = 14;
  static constexpr std::chrono::milliseconds kMaxBackoff{20'000};
  static constexpr std::chrono::milliseconds kThrottlingBase{1'000};
  static constexpr std::chrono::milliseconds kBase{50};
  static constexpr std::chrono::milliseconds kMaxRetryAfterExtension{5'000};

  // `random` yields values in [0, 1); by default a generator of the strategy's own.
  RetryStrategy(RetryMode mode, std::optional<int> maxAttempts, std::function<double()> random = {});

  // Total attempts including the first (3 standard and adaptive, 5 legacy, unless configured).
  int maxAttempts() const { return max_attempts_; }

  // Takes the retry's cost from the quota. Returns the cost taken, or nothing when the quota
  // cannot pay for it (the failure is then returned as it is).
  std::optional<int> acquireRetryToken(FailureClass kind);

  // The pause before retry number `retryIndex` (0 for the first retry). `retryAfter` is the value
  // of the response's x-amz-retry-after header (milliseconds), ignored when it is not a number.
  std::chrono::milliseconds backoff(int retryIndex, FailureClass kind,
                                    const std::optional<std::string>& retryAfter) const;

  // A request succeeded: with no retry it adds one token, after retries it gives back what the
  // last retry cost.
  void recordSuccess(std::optional<int> lastRetryCost);

  int availableTokens() const;

 private:
  double nextRandom() const;

  int max_attempts_;
  std::function<double()> random_;
  mutable std::mutex mutex_;
  mutable std::mt19937_64 generator_;
  int tokens_ = kQuotaCapacity;
};

}  // namespace tv::aws
