// Loading a ClientConfig: the environment wins over the selected profile for every setting; the
// credential source is chosen by credential_chain.cpp.
#include "aws/config/load_config.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "aws/config/credential_chain.h"
#include "aws/config/loaded_config.h"
#include "aws/config/setting_value.h"
#include "aws/config/shared_config.h"

namespace tv::aws {
namespace {

// The upper-case service keys of the services this layer calls, for AWS_ENDPOINT_URL_<SERVICE>.
constexpr std::array kServiceKeys = {"STS", "ORGANIZATIONS", "CLOUDCONTROL", "EC2",        "ECR",       "ECR_PUBLIC",
                                     "ECS", "EKS",           "CLOUDTRAIL",   "S3",         "SSO",       "SSO_OIDC"};

struct Setting {
  std::string value;
  std::string origin;
};

class Settings {
 public:
  Settings(const Environment& env, const ConfigSection* profile, std::string profile_name)
      : env_(env), profile_(profile), profile_name_(std::move(profile_name)) {}

  // The environment variable when set and non-empty, else the profile's key when non-empty.
  std::optional<Setting> get(std::string_view env_name, std::string_view key) const {
    if (!env_name.empty()) {
      if (auto value = env_.getNonEmpty(env_name)) return Setting{*value, std::string(env_name)};
    }
    if (profile_ != nullptr && !key.empty()) {
      if (auto value = profile_->getNonEmpty(key)) return Setting{*value, inProfile(key)};
    }
    return std::nullopt;
  }

  std::string inProfile(std::string_view key) const {
    return fmt::format("{} in profile \"{}\"", key, profile_name_);
  }

  Status apply(std::string_view env_name, std::string_view key, bool& target) const {
    if (auto setting = get(env_name, key)) {
      TV_TRY_ASSIGN(target, parseBoolSetting(setting->value, setting->origin));
    }
    return {};
  }

  const ConfigSection* profile() const { return profile_; }

 private:
  const Environment& env_;
  const ConfigSection* profile_;
  std::string profile_name_;
};

std::string resolveRegion(std::string_view option, const Settings& settings) {
  if (!option.empty()) return std::string(option);
  if (auto region = settings.get("AWS_REGION", "")) return region->value;
  if (auto region = settings.get("AWS_DEFAULT_REGION", "region")) return region->value;
  return {};
}

Result<EndpointOverrides> resolveEndpoints(const Environment& env, const Settings& settings, const SharedConfig& shared) {
  EndpointOverrides endpoints;
  bool ignore = false;
  TV_TRY(settings.apply("AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "ignore_configured_endpoint_urls", ignore));
  if (ignore) return endpoints;

  for (const char* key : kServiceKeys) {
    if (auto url = env.getNonEmpty(fmt::format("AWS_ENDPOINT_URL_{}", key))) endpoints.per_service[key] = *url;
  }
  if (auto url = env.getNonEmpty("AWS_ENDPOINT_URL")) {
    // The global variable outranks everything the profile says.
    endpoints.all = *url;
    return endpoints;
  }
  const ConfigSection* profile = settings.profile();
  if (profile == nullptr) return endpoints;
  if (auto name = profile->getNonEmpty("services")) {
    const ConfigSection* section = shared.services(*name);
    if (section == nullptr)
      return failf("profile names the services section \"{}\", which the config file does not have", *name);
    for (const auto& [service, value] : section->values) {
      auto url = value.sub.find("endpoint_url");
      if (url == value.sub.end() || url->second.empty()) continue;
      endpoints.per_service.try_emplace(toUpper(service), url->second);
    }
  }
  if (auto url = profile->getNonEmpty("endpoint_url")) endpoints.all = *url;
  return endpoints;
}

Status resolveRetries(const Settings& settings, ClientConfig& config) {
  if (auto mode = settings.get("AWS_RETRY_MODE", "retry_mode")) {
    TV_TRY_ASSIGN(config.retry_mode, parseRetryMode(mode->value, mode->origin));
  }
  if (auto attempts = settings.get("AWS_MAX_ATTEMPTS", "max_attempts")) {
    TV_TRY_ASSIGN(config.max_attempts, parseIntSetting(attempts->value, attempts->origin, 1, 100));
  }
  return {};
}

Status resolveEndpointFlags(const Environment& env, const Settings& settings, ClientConfig& config) {
  TV_TRY(settings.apply("AWS_USE_FIPS_ENDPOINT", "use_fips_endpoint", config.use_fips_endpoint));
  TV_TRY(settings.apply("AWS_USE_DUALSTACK_ENDPOINT", "use_dualstack_endpoint", config.use_dualstack_endpoint));
  if (auto sts = settings.get("AWS_STS_REGIONAL_ENDPOINTS", "sts_regional_endpoints")) {
    TV_TRY_ASSIGN(config.sts_regional_endpoints_legacy, parseLegacyEndpointSetting(sts->value, sts->origin));
  }
  if (auto s3 = env.getNonEmpty("AWS_S3_US_EAST_1_REGIONAL_ENDPOINT")) {
    TV_TRY_ASSIGN(config.s3_us_east_1_legacy, parseLegacyEndpointSetting(*s3, "AWS_S3_US_EAST_1_REGIONAL_ENDPOINT"));
  } else if (settings.profile() != nullptr) {
    if (auto value = settings.profile()->getSub("s3", "us_east_1_regional_endpoint")) {
      TV_TRY_ASSIGN(config.s3_us_east_1_legacy,
                    parseLegacyEndpointSetting(*value, settings.inProfile("s3.us_east_1_regional_endpoint")));
    }
  }
  return {};
}

}  // namespace

Result<LoadedConfig> loadConfigWithSource(std::string_view region, const Environment& env) {
  const auto paths = sharedConfigPaths(env);
  const auto selection = selectProfile(env);
  auto shared = SharedConfig::load(paths);
  if (!shared) return std::unexpected(Error::wrap(std::move(shared).error(), "failed to load the shared config files"));

  const auto profile = shared->profile(selection.name);
  if (!profile && selection.explicitly)
    return failf("failed to load shared profile \"{}\": it is in neither {} nor {}", selection.name,
                 paths.config_shown, paths.credentials_shown);

  const Settings settings(env, profile ? &*profile : nullptr, selection.name);
  ClientConfig config;
  config.profile = selection.name;
  config.region = resolveRegion(region, settings);
  auto fail_setting = [&](Error error) {
    return std::unexpected(Error::wrap(std::move(error), "failed to load the AWS configuration"));
  };
  if (auto endpoints = resolveEndpoints(env, settings, *shared)) {
    config.endpoints = std::move(*endpoints);
  } else {
    return fail_setting(std::move(endpoints).error());
  }
  if (auto status = resolveRetries(settings, config); !status) return fail_setting(std::move(status).error());
  if (auto status = resolveEndpointFlags(env, settings, config); !status) return fail_setting(std::move(status).error());
  if (auto bundle = settings.get("AWS_CA_BUNDLE", "ca_bundle")) config.ca_bundle = bundle->value;

  auto chain = makeDefaultCredentialChain(CredentialChainInputs{
      .env = env, .shared = *shared, .paths = paths, .profile_name = selection.name, .base = config});
  if (!chain) return std::unexpected(Error::wrap(std::move(chain).error(), "failed to load the AWS configuration"));
  config.credentials = std::move(chain->provider);
  return LoadedConfig{std::move(config), std::move(chain->source)};
}

Result<ClientConfig> loadDefaultConfig(std::string_view region, const Environment& env) {
  auto loaded = loadConfigWithSource(region, env);
  if (!loaded) return std::unexpected(std::move(loaded).error());
  return std::move(loaded->config);
}

Result<ClientConfig> loadDefaultConfig(std::string_view region) { return loadDefaultConfig(region, processEnvironment()); }

}  // namespace tv::aws
