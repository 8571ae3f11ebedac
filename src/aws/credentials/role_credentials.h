#pragma once
// Helpers shared by the credential sources that turn a service's answer into Credentials.

#include <optional>
#include <string>
#include <string_view>

#include "aws/credentials.h"
#include "aws/model/sts.h"
#include "util/clock.h"
#include "util/error.h"

namespace tv::aws {

// The temporary credentials of an STS answer; every field is required.
Result<Credentials> fromStsCredentials(const std::optional<sts::Credentials>& answer);

// Temporary credentials whose expiry is an ISO 8601 text ("2026-01-01T00:00:00Z").
Result<Credentials> temporaryCredentials(std::string accessKeyId, std::string secretAccessKey, std::string sessionToken,
                                         std::string_view expiration);

// The role session name used when none is configured: "aws-tallyvane-<unix seconds>".
std::string defaultSessionName(Clock::TimePoint now);

}  // namespace tv::aws
