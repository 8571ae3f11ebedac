#pragma once
// What kind of failure an attempt ended in, which decides whether it is worth another attempt.

#include <optional>
#include <string>
#include <string_view>

#include "aws/http/http_client.h"

namespace tv::aws {

enum class FailureClass {
  Transient,   // no response, a 500/502/503/504, or a timeout code: retried
  Throttling,  // the service asked us to slow down (throttling codes, HTTP 429): retried
  Server,      // another 5xx: returned at once
  Client,      // everything else (access denied, validation, unknown resource): returned at once
};

struct AttemptFailure {
  std::optional<TransportErrorKind> transport;  // set when no response arrived
  int http_status = 0;
  std::string code;  // the AWS error code of the response, if any
};

FailureClass classifyFailure(const AttemptFailure& failure);

inline bool isRetryable(FailureClass kind) {
  return kind == FailureClass::Transient || kind == FailureClass::Throttling;
}

// Codes that say the request's signing time was too far from the service's clock.
bool isClockSkewCode(std::string_view code);
// Codes a skewed signing time can also produce; worth a retry only when the skew is measured.
bool isSignatureRejectionCode(std::string_view code);

std::string_view failureClassName(FailureClass kind);

}  // namespace tv::aws
