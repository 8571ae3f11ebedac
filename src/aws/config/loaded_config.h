#pragma once
// loadDefaultConfig with the name of the credential source it chose, for diagnostics and the
// configuration probe. The name never holds a credential.

#include <string>
#include <string_view>

#include "aws/client_config.h"
#include "base/environment.h"
#include "base/error.h"

namespace tv::aws {

struct LoadedConfig {
  ClientConfig config;
  std::string credential_source;
};

Result<LoadedConfig> loadConfigWithSource(std::string_view region, const Environment& env);

}  // namespace tv::aws
