#pragma once
// Parsing of the configuration chain's setting values. Every function names where the value came
// from (`origin`, e.g. "AWS_MAX_ATTEMPTS" or "max_attempts in profile \"dev\"") in its error.

#include <string>
#include <string_view>

#include "aws/client_config.h"
#include "base/text.h"
#include "base/error.h"

namespace tv::aws {

// "true" or "false", in any case.
Result<bool> parseBoolSetting(std::string_view value, std::string_view origin);
// A decimal integer in [min, max].
Result<int> parseIntSetting(std::string_view value, std::string_view origin, int min, int max);
// "standard", "legacy" or "adaptive", in any case.
Result<RetryMode> parseRetryMode(std::string_view value, std::string_view origin);
// "regional" or "legacy", in any case; true for "legacy".
Result<bool> parseLegacyEndpointSetting(std::string_view value, std::string_view origin);

}  // namespace tv::aws
