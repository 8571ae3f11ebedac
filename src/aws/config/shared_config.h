#pragma once
// The shared config and credentials files together, as the configuration chain sees them: where
// they are, which profile is selected, and a profile's settings with the credentials file's values
// over the config file's, key by key.

#include <optional>
#include <string>

#include "aws/config/config_file.h"
#include "util/environment.h"
#include "util/error.h"

namespace tv::aws {

// A path in the home directory ("~/...", or a default below it) is empty when there is no home
// directory (Environment::homeDirectory): that file is then never read, and never looked for
// relative to the working directory.
struct SharedConfigPaths {
  std::string config;       // AWS_CONFIG_FILE, else ~/.aws/config
  std::string credentials;  // AWS_SHARED_CREDENTIALS_FILE, else ~/.aws/credentials
  std::string sso_cache;    // ~/.aws/sso/cache
  // The two files as messages name them: the path, or e.g. "~/.aws/config (no home directory)".
  std::string config_shown;
  std::string credentials_shown;
};

SharedConfigPaths sharedConfigPaths(const Environment& env);

class SharedConfig {
 public:
  SharedConfig() = default;
  SharedConfig(ConfigFile config, ConfigFile credentials);

  // Reads both files; a missing file (or one without a path) reads as empty, a malformed or
  // oversized one is an error.
  static Result<SharedConfig> load(const SharedConfigPaths& paths);

  // The profile's settings from both files, or nothing when neither file has it.
  std::optional<ConfigSection> profile(const std::string& name) const;
  const ConfigSection* ssoSession(const std::string& name) const;
  const ConfigSection* services(const std::string& name) const;

 private:
  ConfigFile config_;
  ConfigFile credentials_;
};

// The profile that the environment selects: AWS_PROFILE, then AWS_DEFAULT_PROFILE, then "default".
// `explicitly` tells whether one of the variables named it.
struct ProfileSelection {
  std::string name;
  bool explicitly = false;
};
ProfileSelection selectProfile(const Environment& env);

}  // namespace tv::aws
