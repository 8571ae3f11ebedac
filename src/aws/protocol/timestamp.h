#pragma once
// Timestamps as the protocols write them: ISO 8601 in XML ("2026-12-15T03:29:03.499239Z", any
// number of fraction digits, "Z" or a numeric offset), epoch seconds in JSON (1797304422.748).

#include <string_view>

#include "aws/model/common.h"
#include "base/error.h"

namespace tv::aws {

Result<Timestamp> parseIso8601(std::string_view text);

// Rounds to the microsecond, as the SDKs do; fails for values that are not finite or out of range.
Result<Timestamp> fromEpochSeconds(double seconds);

}  // namespace tv::aws
