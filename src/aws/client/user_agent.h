#pragma once
// The User-Agent this layer sends: "aws-tallyvane/<version>" followed by the SDK-style tokens for
// the operating system, the language and the retry mode.

#include <string>

#include "aws/client_config.h"

namespace tv::aws {

inline constexpr std::string_view kToolName = "aws-tallyvane";
inline constexpr std::string_view kToolVersion = "0.1.0";  // the project's version (top CMakeLists.txt)

std::string userAgent(RetryMode mode);

}  // namespace tv::aws
