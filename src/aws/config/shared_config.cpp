#include "aws/config/shared_config.h"

#include <utility>

namespace tv::aws {

SharedConfigPaths sharedConfigPaths(const Environment& env) {
  const std::string home = env.getNonEmpty("HOME").value_or("");
  auto inHome = [&](std::string_view relative) { return home.empty() ? std::string(relative) : home + "/" + std::string(relative); };
  // A leading "~/" in a configured path means HOME, as in the AWS CLI.
  auto configured = [&](std::string_view name, std::string_view fallback) {
    auto path = env.getNonEmpty(name);
    if (!path) return inHome(fallback);
    if (path->starts_with("~/")) return inHome(std::string_view(*path).substr(2));
    return *path;
  };
  return SharedConfigPaths{
      .config = configured("AWS_CONFIG_FILE", ".aws/config"),
      .credentials = configured("AWS_SHARED_CREDENTIALS_FILE", ".aws/credentials"),
      .sso_cache = inHome(".aws/sso/cache"),
  };
}

SharedConfig::SharedConfig(ConfigFile config, ConfigFile credentials)
    : config_(std::move(config)), credentials_(std::move(credentials)) {}

Result<SharedConfig> SharedConfig::load(const SharedConfigPaths& paths) {
  TV_TRY_ASSIGN(auto config, readConfigFile(paths.config, ConfigFileKind::Config));
  TV_TRY_ASSIGN(auto credentials, readConfigFile(paths.credentials, ConfigFileKind::Credentials));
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
