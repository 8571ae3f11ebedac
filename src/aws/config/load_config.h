#pragma once
// Loading a ClientConfig from the standard AWS configuration chain: environment variables, the
// shared config and credentials files with the selected profile, and every credential source
// that these name or that the environment offers.

#include <string_view>

#include "aws/client_config.h"
#include "base/environment.h"
#include "base/error.h"

namespace tv::aws {

// A non-empty `region` becomes the configuration's region; an empty one counts as no option
// (AWS_REGION, AWS_DEFAULT_REGION, then the profile's region; empty when none).
Result<ClientConfig> loadDefaultConfig(std::string_view region, const Environment& env);

// The same, reading the process's own environment.
Result<ClientConfig> loadDefaultConfig(std::string_view region = {});

}  // namespace tv::aws
