/*
 * Sorts a failed attempt into the class that decides whether it is retried. The checks run from
 * the most specific to the most general and the first match wins, so their order is part of the
 * result. The predicates on signing codes stand apart from that sorting and look at the code
 * alone.
 */
#include "aws/retry/failure_class.h"

#include <algorithm>
#include <array>

namespace tv::aws {

namespace {

constexpr std::array<std::string_view, 14> kThrottlingCodes = {
    "Throttling",          "ThrottlingException",  "ThrottledException",
    "RequestThrottledException", "TooManyRequestsException", "ProvisionedThroughputExceededException",
    "TransactionInProgressException", "RequestLimitExceeded", "BandwidthLimitExceeded",
    "LimitExceededException", "RequestThrottled", "SlowDown", "PriorRequestNotComplete", "EC2ThrottledException"};

constexpr std::array<std::string_view, 4> kTransientCodes = {"RequestTimeout", "RequestTimeoutException",
                                                             "PriorRequestNotComplete", "IDPCommunicationError"};

constexpr std::array<int, 4> kTransientStatuses = {500, 502, 503, 504};

bool contains(const auto& list, const auto& value) { return std::ranges::find(list, value) != list.end(); }

}  // namespace

FailureClass classifyFailure(const AttemptFailure& failure) {
  // Without a response there is no status or code to judge; of the transport errors, TooLarge
  // alone is not retried.
  if (failure.transport)
    return *failure.transport == TransportErrorKind::TooLarge ? FailureClass::Client : FailureClass::Transient;
  // Must precede the transient check: a 503 with SlowDown would otherwise count as transient and
  // get the shorter backoff.
  if (contains(kThrottlingCodes, failure.code) || failure.http_status == 429) return FailureClass::Throttling;
  if (contains(kTransientCodes, failure.code) || contains(kTransientStatuses, failure.http_status))
    return FailureClass::Transient;
  // What remains of the 5xx range, such as 501, since the transient statuses have already
  // returned.
  if (failure.http_status >= 500) return FailureClass::Server;
  return FailureClass::Client;
}

bool isClockSkewCode(std::string_view code) {
  return code == "RequestTimeTooSkewed" || code == "RequestExpired" || code == "RequestInTheFuture";
}

bool isSignatureRejectionCode(std::string_view code) {
  return code == "InvalidSignatureException" || code == "SignatureDoesNotMatch" || code == "AuthFailure";
}

std::string_view failureClassName(FailureClass kind) {
  switch (kind) {
    case FailureClass::Transient: return "transient";
    case FailureClass::Throttling: return "throttling";
    case FailureClass::Server: return "server";
    case FailureClass::Client: return "client";
  }
  return "client";
}

}  // namespace tv::aws
