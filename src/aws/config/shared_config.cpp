#include "aws/config/shared_config.h"

#include <utility>

namespace tv::aws {

namespace {

struct HomePath {
  std::string path;   // empty without a home directory
  std::string shown;  // for messages
};

class PathsInHome {
 public:
  explicit PathsInHome(const Environment& env) : env_(env), home_(env.homeDirectory()) {}

  HomePath inHome(std::string_view relative) const {
    if (!home_) return {"", fmt::format("~/{} (no home directory)", relative)};
    std::string path = *home_ + "/" + std::string(relative);
    return {path, path};
  }

  // A configured path; a leading "~/" means the home directory, as in the AWS CLI.
  HomePath configured(std::string_view name, std::string_view fallback) const {
    auto path = env_.getNonEmpty(name);
    if (!path) return inHome(fallback);
    if (path->starts_with("~/")) return inHome(std::string_view(*path).substr(2));
    return {*path, *path};
  }

 private:
  const Environment& env_;
  const std::optional<std::string> home_;
};

}  // namespace

SharedConfigPaths sharedConfigPaths(const Environment& env) {
  const PathsInHome paths(env);
  auto config = paths.configured("AWS_CONFIG_FILE", ".aws/config");
  auto credentials = paths.configured("AWS_SHARED_CREDENTIALS_FILE", ".aws/credentials");
  return SharedConfigPaths{
      .config = std::move(config.path),
      .credentials = std::move(credentials.path),
      .sso_cache = paths.inHome(".aws/sso/cache").path,
      .config_shown = std::move(config.shown),
      .credentials_shown = std::move(credentials.shown),
  };
}

SharedConfig::SharedConfig(ConfigFile config, ConfigFile credentials)
    : config_(std::move(config)), credentials_(std::move(credentials)) {}

Result<SharedConfig> SharedConfig::load(const SharedConfigPaths& paths) {
  auto read = [](const std::string& path, ConfigFileKind kind) -> Result<ConfigFile> {
    if (path.empty()) return ConfigFile{};
    return readConfigFile(path, kind);
  };
  TV_TRY_ASSIGN(auto config, read(paths.config, ConfigFileKind::Config));
  TV_TRY_ASSIGN(auto credentials, read(paths.credentials, ConfigFileKind::Credentials));
  return SharedConfig(std::move(config), std::move(credentials));
}

std::optional<ConfigSection> SharedConfig::profile(const std::string& name) const {
  auto from_config = config_.profiles.find(name);
  auto from_credentials = credentials_.profiles.find(name);
  if (from_config == config_.profiles.end() && from_credentials == credentials_.profiles.end()) return std::nullopt;
  if (from_config == config_.profiles.end()) return from_credentials->second;
  ConfigSection merged = from_config->second;
  if (from_credentials != credentials_.profiles.end()) {
    for (const auto& [key, value] : from_credentials->second.values) merged.values[key] = value;
  }
  return merged;
}

const ConfigSection* SharedConfig::ssoSession(const std::string& name) const {
  auto it = config_.sso_sessions.find(name);
  return it == config_.sso_sessions.end() ? nullptr : &it->second;
}

const ConfigSection* SharedConfig::services(const std::string& name) const {
  auto it = config_.services.find(name);
  return it == config_.services.end() ? nullptr : &it->second;
}

ProfileSelection selectProfile(const Environment& env) {
  if (auto name = env.getNonEmpty("AWS_PROFILE")) return {*name, true};
  if (auto name = env.getNonEmpty("AWS_DEFAULT_PROFILE")) return {*name, true};
  return {"default", false};
}

}  // namespace tv::aws
