/*
 * Checks the sorting of failures and the numbers of the retry strategy. The backoff tests inject a
 * fixed random value, which turns the jittered pause into an exact one: 0.5 gives half the
 * ceiling. The quota test keeps the built-in generator, since tokens involve no randomness, and
 * its steps build on each other, so their order matters.
 */
#include "aws/retry/retry_strategy.h"

#include <gtest/gtest.h>

#include "aws/retry/failure_class.h"

namespace tv::aws {
namespace {

using namespace std::chrono_literals;

TEST(FailureClassTest, ClassifiesTransportStatusAndCodes) {
  struct Case {
    AttemptFailure failure;
    FailureClass expected;
  };
  // The two 503 rows carry throttling codes and show that the code outranks the status; 501 shows
  // a 5xx that is not retried.
  const std::vector<Case> cases = {
      {{TransportErrorKind::Connect, 0, ""}, FailureClass::Transient},
      {{TransportErrorKind::Timeout, 0, ""}, FailureClass::Transient},
      {{TransportErrorKind::Tls, 0, ""}, FailureClass::Transient},
      {{std::nullopt, 500, "InternalError"}, FailureClass::Transient},
      {{std::nullopt, 502, "502"}, FailureClass::Transient},
      {{std::nullopt, 504, ""}, FailureClass::Transient},
      {{std::nullopt, 400, "RequestTimeout"}, FailureClass::Transient},
      {{std::nullopt, 400, "IDPCommunicationError"}, FailureClass::Transient},
      {{std::nullopt, 400, "ThrottlingException"}, FailureClass::Throttling},
      {{std::nullopt, 400, "Throttling"}, FailureClass::Throttling},
      {{std::nullopt, 503, "RequestLimitExceeded"}, FailureClass::Throttling},
      {{std::nullopt, 503, "SlowDown"}, FailureClass::Throttling},
      {{std::nullopt, 400, "TooManyRequestsException"}, FailureClass::Throttling},
      {{std::nullopt, 429, "429"}, FailureClass::Throttling},
      {{std::nullopt, 501, "NotImplemented"}, FailureClass::Server},
      {{std::nullopt, 403, "AccessDenied"}, FailureClass::Client},
      {{std::nullopt, 400, "ExpiredToken"}, FailureClass::Client},
      {{std::nullopt, 404, "ResourceNotFoundException"}, FailureClass::Client},
  };
  for (const auto& c : cases) {
    // Names the failing row by code and status; transport rows have neither, so they show only a
    // zero.
    SCOPED_TRACE(c.failure.code + " " + std::to_string(c.failure.http_status));
    // Names are compared instead of enum values so that a mismatch prints readable words.
    EXPECT_EQ(failureClassName(classifyFailure(c.failure)), failureClassName(c.expected));
  }
}

TEST(RetryStrategyTest, BackoffIsJitteredExponentialWithItsCap) {
  // Captured by reference, so the assignment further down changes what the strategy draws.
  double b = 0.5;
  RetryStrategy strategy(RetryMode::Standard, std::nullopt, [&] { return b; });
  EXPECT_EQ(strategy.maxAttempts(), 3);
  EXPECT_EQ(strategy.backoff(0, FailureClass::Transient, std::nullopt), 25ms);
  EXPECT_EQ(strategy.backoff(3, FailureClass::Transient, std::nullopt), 200ms);
  EXPECT_EQ(strategy.backoff(0, FailureClass::Throttling, std::nullopt), 500ms);
  // 1000 ms doubled four times is 16000, still under the cap, and half of it is 8000.
  EXPECT_EQ(strategy.backoff(4, FailureClass::Throttling, std::nullopt), 8000ms);
  EXPECT_EQ(strategy.backoff(9, FailureClass::Throttling, std::nullopt), 10000ms);   // capped at 20 s
  // An index far beyond any real attempt count must neither overflow nor pass the cap.
  EXPECT_EQ(strategy.backoff(60, FailureClass::Transient, std::nullopt), 10000ms);
  b = 0.0;
  // Full jitter has no lower bound, so a draw of zero means no pause at all.
  EXPECT_EQ(strategy.backoff(2, FailureClass::Throttling, std::nullopt), 0ms);
}

TEST(RetryStrategyTest, RetryAfterRaisesTheDelayByAtMostFiveSeconds) {
  // The computed pause is 500 ms for each call here: half of throttling's 1000 ms base.
  RetryStrategy strategy(RetryMode::Standard, std::nullopt, [] { return 0.5; });
  EXPECT_EQ(strategy.backoff(0, FailureClass::Throttling, "2000"), 2000ms);
  EXPECT_EQ(strategy.backoff(0, FailureClass::Throttling, "100"), 500ms);      // never below the computed delay
  EXPECT_EQ(strategy.backoff(0, FailureClass::Throttling, "900000"), 5500ms);  // computed + 5 s
  // A number too large for any type asks for the longest wait, which the bound still caps.
  EXPECT_EQ(strategy.backoff(0, FailureClass::Throttling, "99999999999999999999999999"), 5500ms);
  // Signs, blanks, units, exponents and hex all make the hint unreadable, which leaves the
  // computed pause as it was.
  for (const char* invalid : {"", "-5", "soon", "12ms", "+100", " 100", "1e9", "0x10", "-99999999999999999999999"})
    EXPECT_EQ(strategy.backoff(0, FailureClass::Throttling, invalid), 500ms) << invalid;
}

TEST(RetryStrategyTest, QuotaChargesByKindAndRefundsOnSuccess) {
  RetryStrategy strategy(RetryMode::Legacy, std::nullopt);
  EXPECT_EQ(strategy.maxAttempts(), 5);
  EXPECT_EQ(strategy.acquireRetryToken(FailureClass::Throttling), 5);
  EXPECT_EQ(strategy.acquireRetryToken(FailureClass::Transient), 14);
  // 500 less 5 for the throttled retry and 14 for the transient one.
  EXPECT_EQ(strategy.availableTokens(), 481);
  strategy.recordSuccess(14);
  EXPECT_EQ(strategy.availableTokens(), 495);
  strategy.recordSuccess(std::nullopt);
  strategy.recordSuccess(std::nullopt);
  EXPECT_EQ(strategy.availableTokens(), 497);
  // Ten refunds of 5 would bring 497 to 547; the count stops at the capacity.
  for (int i = 0; i < 10; ++i) strategy.recordSuccess(5);
  EXPECT_EQ(strategy.availableTokens(), RetryStrategy::kQuotaCapacity);
  // Drains the quota: 35 retries at 14 take 490, and the 10 left cannot pay for another.
  while (strategy.acquireRetryToken(FailureClass::Transient)) {
  }
  EXPECT_EQ(strategy.availableTokens(), 500 % 14);
  // The remainder still covers two throttled retries at 5 each, so a quota closed to one kind can
  // be open to the other; the third finds nothing left.
  EXPECT_EQ(strategy.acquireRetryToken(FailureClass::Throttling), 5);
  EXPECT_EQ(strategy.acquireRetryToken(FailureClass::Throttling), 5);
  EXPECT_FALSE(strategy.acquireRetryToken(FailureClass::Throttling));
}

}  // namespace
}  // namespace tv::aws
