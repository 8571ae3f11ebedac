#pragma once
// AWS Signature Version 4 as a pure step: a request and the signing parameters in, the headers to
// add out, with the three intermediate stages (canonical request, string to sign, signature) kept
// for tests and debugging. The signer never reads a clock: the caller passes the signing time.

#include <string>

#include "aws/credentials.h"
#include "aws/http/http_client.h"
#include "aws/signing/signing_key_cache.h"
#include "base/clock.h"
#include "base/error.h"

namespace tv::aws {

struct SigningParams {
  std::string region;   // signing region, e.g. "us-east-1"
  std::string service;  // signing name, e.g. "sts"
  Clock::TimePoint time;
  // S3's rules: the path is signed as sent (no normalisation, no second encoding) and the payload
  // hash travels in an X-Amz-Content-SHA256 header.
  bool s3 = false;
  // Where the signing key of the day and scope is kept between requests; without one it is
  // derived for this request alone.
  SigningKeyCache* keys = nullptr;
};

struct SigningResult {
  std::string canonical_request;
  std::string string_to_sign;
  std::string signature;
  std::string signed_headers;  // "host;x-amz-date"
  // Host, X-Amz-Date, X-Amz-Security-Token (with a session token), X-Amz-Content-SHA256 (S3) and
  // Authorization, in that order; the request must be sent with all of them and its own headers.
  HttpHeaders headers;
};

// Signs `request` (its url, method, headers and body) with `credentials`. Fails only on a URL that
// cannot be parsed. The error never contains a credential.
Result<SigningResult> signRequest(const HttpRequest& request, const Credentials& credentials,
                                  const SigningParams& params);

// "YYYYMMDDThhmmssZ" in UTC.
std::string amzDate(Clock::TimePoint time);

}  // namespace tv::aws
