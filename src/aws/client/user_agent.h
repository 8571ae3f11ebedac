#pragma once
// The User-Agent this layer sends: "<product>/<version>" followed by the SDK-style tokens for the
// operating system, the language and the retry mode. The product token names the program the
// layer is built into; the build hands in its name and version (src/aws/CMakeLists.txt).

#include <string>

#include "aws/client_config.h"

namespace tv::aws {

std::string userAgent(RetryMode mode);

}  // namespace tv::aws
