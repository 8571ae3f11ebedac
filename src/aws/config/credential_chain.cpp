#include "aws/config/credential_chain.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/ranges.h>

#include "aws/config/setting_value.h"
#include "aws/credentials/assume_role_provider.h"
#include "aws/credentials/cached_provider.h"
#include "aws/credentials/chain_provider.h"
#include "aws/credentials/container_provider.h"
#include "aws/credentials/environment_provider.h"
#include "aws/credentials/imds_provider.h"
#include "aws/credentials/process_provider.h"
#include "aws/credentials/sso_provider.h"
#include "aws/credentials/static_provider.h"
#include "aws/credentials/web_identity_provider.h"

namespace tv::aws {
namespace {

using ProviderPtr = std::shared_ptr<CredentialsProvider>;

// A profile's credential source and what it is, e.g. "assume role via source_profile \"base\"".
struct Source {
  ProviderPtr provider;
  std::string kind;
  explicit operator bool() const { return provider != nullptr; }
};

std::string profileSource(const std::string& name) { return fmt::format("shared profile \"{}\"", name); }

class ChainBuilder {
 public:
  explicit ChainBuilder(const CredentialChainInputs& inputs) : in_(inputs) {}

  Result<CredentialChain> build() {
    if (auto provider = makeEnvironmentProvider(in_.env)) return finish(ChainLink{"environment variables", provider});
    not_configured_.push_back("environment variables: AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not both set");

    TV_TRY_ASSIGN(auto web_identity, environmentWebIdentity());
    if (web_identity) return finish(ChainLink{"web identity from the environment", web_identity});

    if (const auto profile = in_.shared.profile(in_.profile_name)) {
      std::vector<std::string> visited;
      auto provider = fromProfile(in_.profile_name, *profile, visited);
      if (!provider) return std::unexpected(std::move(provider).error());
      if (*provider)
        return finish(ChainLink{fmt::format("{} ({})", profileSource(in_.profile_name), provider->kind), provider->provider});
      not_configured_.push_back(profileSource(in_.profile_name) + ": no credentials in it");
    } else {
      not_configured_.push_back(fmt::format("{}: not in {} or {}", profileSource(in_.profile_name), in_.paths.config_shown,
                                            in_.paths.credentials_shown));
    }

    TV_TRY_ASSIGN(auto container, containerProvider());
    if (container) return finish(ChainLink{"container credentials", container});
    not_configured_.push_back(
        "container credentials: AWS_CONTAINER_CREDENTIALS_RELATIVE_URI and AWS_CONTAINER_CREDENTIALS_FULL_URI are not set");

    TV_TRY_ASSIGN(auto imds, imdsProvider());
    if (imds) return finish(ChainLink{"EC2 instance metadata", imds, /*optional=*/true});
    not_configured_.push_back("EC2 instance metadata: disabled by AWS_EC2_METADATA_DISABLED");
    return finish(std::nullopt);
  }

 private:
  Result<CredentialChain> finish(std::optional<ChainLink> link) {
    CredentialChain chain;
    chain.source = link ? link->source : "none";
    std::vector<ChainLink> links;
    if (link) links.push_back(std::move(*link));
    chain.provider = makeCachedProvider(makeChainProvider(std::move(links), std::move(not_configured_)), in_.base.clock);
    return chain;
  }

  // The configuration that the sources' own calls use, signing with `credentials`.
  ClientConfig callConfig(ProviderPtr credentials) const {
    ClientConfig config = in_.base;
    config.credentials = std::move(credentials);
    return config;
  }

  Result<ProviderPtr> environmentWebIdentity() {
    auto token_file = in_.env.getNonEmpty("AWS_WEB_IDENTITY_TOKEN_FILE");
    if (!token_file) {
      not_configured_.push_back("web identity from the environment: AWS_WEB_IDENTITY_TOKEN_FILE is not set");
      return nullptr;
    }
    auto role_arn = in_.env.getNonEmpty("AWS_ROLE_ARN");
    if (!role_arn) return fail("AWS_WEB_IDENTITY_TOKEN_FILE is set but AWS_ROLE_ARN is not");
    return cached(makeWebIdentityProvider(
        WebIdentitySettings{.token_file = *token_file,
                            .role_arn = *role_arn,
                            .session_name = in_.env.getNonEmpty("AWS_ROLE_SESSION_NAME").value_or(""),
                            .source = "AWS_WEB_IDENTITY_TOKEN_FILE"},
        callConfig(nullptr)));
  }

  ProviderPtr cached(ProviderPtr provider) const { return makeCachedProvider(std::move(provider), in_.base.clock); }

  // The credential source of profile `name`, or null when it has none. `visited` holds the
  // profiles above it in a source_profile chain.
  Result<Source> fromProfile(const std::string& name, const ConfigSection& profile, std::vector<std::string>& visited) {
    const auto source = profileSource(name);
    visited.push_back(name);
    auto role_arn = profile.getNonEmpty("role_arn");
    auto source_profile = profile.getNonEmpty("source_profile");
    auto credential_source = profile.getNonEmpty("credential_source");
    auto web_identity_file = profile.getNonEmpty("web_identity_token_file");
    TV_TRY_ASSIGN(auto keys, staticKeys(name, profile));

    if (!role_arn) {
      if (keys) return Source{keys, "static keys"};
      if (web_identity_file) return failf("{} has web_identity_token_file but no role_arn", source);
      if (source_profile || credential_source)
        return failf("{} has {} but no role_arn", source, source_profile ? "source_profile" : "credential_source");
      TV_TRY_ASSIGN(auto sso, ssoProvider(name, profile));
      if (sso) return sso;
      if (auto command = profile.getNonEmpty("credential_process"))
        return Source{cached(makeProcessProvider(ProcessSettings{.command = *command, .source = source})),
                      "credential_process"};
      return Source{};
    }

    if (profile.getNonEmpty("mfa_serial"))
      return failf("{} requires an MFA code (mfa_serial), which this tool cannot prompt for; use a profile without "
                   "mfa_serial or supply session credentials",
                   source);
    if (source_profile && credential_source)
      return failf("{} has both source_profile and credential_source; set only one", source);

    Source base;
    if (source_profile) {
      TV_TRY_ASSIGN(base, sourceProfile(name, *source_profile, visited));
    } else if (credential_source) {
      TV_TRY_ASSIGN(base.provider, credentialSource(name, *credential_source));
      base.kind = "credential_source " + *credential_source;
    } else if (web_identity_file) {
      return Source{cached(makeWebIdentityProvider(
          WebIdentitySettings{.token_file = *web_identity_file,
                              .role_arn = *role_arn,
                              .session_name = profile.getNonEmpty("role_session_name").value_or(""),
                              .source = source},
          callConfig(nullptr))), "web identity"};
    } else {
      return failf("{} has role_arn but neither source_profile nor credential_source", source);
    }

    AssumeRoleSettings settings{.role_arn = *role_arn,
                                .session_name = profile.getNonEmpty("role_session_name").value_or(""),
                                .external_id = profile.getNonEmpty("external_id"),
                                .duration_seconds = std::nullopt,
                                .source = source};
    if (auto duration = profile.getNonEmpty("duration_seconds")) {
      TV_TRY_ASSIGN(settings.duration_seconds,
                    parseIntSetting(*duration, fmt::format("duration_seconds in {}", source), 900, 43200));
    }
    return Source{cached(makeAssumeRoleProvider(std::move(settings), callConfig(std::move(base.provider)))),
                  fmt::format("assume role via {}", base.kind)};
  }

  Result<Source> sourceProfile(const std::string& name, const std::string& target, std::vector<std::string>& visited) {
    const bool self = target == name;
    if (!self && std::find(visited.begin(), visited.end(), target) != visited.end())
      return failf("{} forms a source_profile loop: {} -> {}", profileSource(name), fmt::join(visited, " -> "), target);
    const auto profile = in_.shared.profile(target);
    if (!profile) return failf("{} names source_profile \"{}\", which does not exist", profileSource(name), target);
    // A source profile's own keys are used even when it also has a role_arn.
    const auto described = [&](std::string kind) { return fmt::format("source_profile \"{}\" ({})", target, kind); };
    TV_TRY_ASSIGN(auto keys, staticKeys(target, *profile));
    if (keys) return Source{keys, described("static keys")};
    if (self) return failf("{} names itself as source_profile but has no static keys", profileSource(name));
    TV_TRY_ASSIGN(auto source, fromProfile(target, *profile, visited));
    if (!source) return failf("source_profile \"{}\" of {} has no credentials", target, profileSource(name));
    source.kind = described(source.kind);
    return source;
  }

  Result<ProviderPtr> credentialSource(const std::string& name, const std::string& value) {
    if (value == "Environment") {
      auto provider = makeEnvironmentProvider(in_.env);
      if (!provider)
        return failf("{} has credential_source Environment, but AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are "
                     "not both set",
                     profileSource(name));
      return provider;
    }
    if (value == "EcsContainer") {
      TV_TRY_ASSIGN(auto provider, containerProvider());
      if (!provider)
        return failf("{} has credential_source EcsContainer, but no container credential URI is set",
                     profileSource(name));
      return provider;
    }
    if (value == "Ec2InstanceMetadata") {
      TV_TRY_ASSIGN(auto provider, imdsProvider());
      if (!provider)
        return failf("{} has credential_source Ec2InstanceMetadata, but AWS_EC2_METADATA_DISABLED is true",
                     profileSource(name));
      return provider;
    }
    return failf("{} has an unknown credential_source {:?}: expected Environment, Ec2InstanceMetadata or EcsContainer",
                 profileSource(name), value);
  }

  Result<ProviderPtr> staticKeys(const std::string& name, const ConfigSection& profile) const {
    auto key_id = profile.getNonEmpty("aws_access_key_id");
    auto secret = profile.getNonEmpty("aws_secret_access_key");
    if (!key_id && !secret) return nullptr;
    if (!key_id || !secret)
      return failf("{} has partial credentials: aws_access_key_id and aws_secret_access_key must be set together",
                   profileSource(name));
    return makeStaticProvider(
        makeCredentials(std::move(*key_id), std::move(*secret), profile.getNonEmpty("aws_session_token").value_or("")));
  }

  Result<Source> ssoProvider(const std::string& name, const ConfigSection& profile) const {
    const auto source = profileSource(name);
    auto session_name = profile.getNonEmpty("sso_session");
    auto start_url = profile.getNonEmpty("sso_start_url");
    auto region = profile.getNonEmpty("sso_region");
    auto account = profile.getNonEmpty("sso_account_id");
    auto role = profile.getNonEmpty("sso_role_name");
    if (!session_name && !start_url && !account && !role) return Source{};

    if (session_name) {
      const ConfigSection* session = in_.shared.ssoSession(*session_name);
      if (session == nullptr) return failf("{} names sso_session \"{}\", which the config file does not have", source, *session_name);
      for (auto [key, value] : {std::pair{"sso_start_url", &start_url}, std::pair{"sso_region", &region}}) {
        auto from_session = session->getNonEmpty(key);
        if (!from_session) return failf("sso-session \"{}\" has no {}", *session_name, key);
        if (*value && **value != *from_session)
          return failf("{} has {} {:?}, which differs from sso-session \"{}\"", source, key, **value, *session_name);
        *value = from_session;
      }
    }
    for (auto [key, value] : {std::pair{"sso_start_url", &start_url}, std::pair{"sso_region", &region},
                              std::pair{"sso_account_id", &account}, std::pair{"sso_role_name", &role}}) {
      if (!*value) return failf("{} is missing {} for single sign-on", source, key);
    }
    std::string kind = session_name ? fmt::format("SSO session \"{}\"", *session_name) : "legacy SSO";
    return Source{cached(makeSsoProvider(SsoSettings{.start_url = *start_url,
                                              .region = *region,
                                              .account_id = *account,
                                              .role_name = *role,
                                              .session_name = session_name,
                                              .cache_dir = in_.paths.sso_cache,
                                              .profile = name},
                                  in_.base)), std::move(kind)};
  }

  Result<ProviderPtr> containerProvider() const {
    TV_TRY_ASSIGN(auto settings, containerSettingsFrom(in_.env));
    if (!settings) return nullptr;
    return cached(makeContainerProvider(std::move(*settings), nullptr, in_.base.clock));
  }

  // Null when AWS_EC2_METADATA_DISABLED is true.
  Result<ProviderPtr> imdsProvider() const {
    if (auto disabled = in_.env.getNonEmpty("AWS_EC2_METADATA_DISABLED"); disabled && toLower(*disabled) == "true")
      return nullptr;
    const auto profile = in_.shared.profile(in_.profile_name);
    auto setting = [&](const char* env_name, const char* key) -> std::optional<std::pair<std::string, std::string>> {
      if (auto value = in_.env.getNonEmpty(env_name)) return std::pair{*value, std::string(env_name)};
      if (profile) {
        if (auto value = profile->getNonEmpty(key))
          return std::pair{*value, fmt::format("{} in {}", key, profileSource(in_.profile_name))};
      }
      return std::nullopt;
    };
    ImdsSettings settings;
    if (auto mode = setting("AWS_EC2_METADATA_SERVICE_ENDPOINT_MODE", "ec2_metadata_service_endpoint_mode")) {
      const auto lower = toLower(mode->first);
      if (lower == "ipv6") settings.endpoint = "http://[fd00:ec2::254]";
      else if (lower != "ipv4") return failf("invalid value {:?} for {}: expected IPv4 or IPv6", mode->first, mode->second);
    }
    if (auto endpoint = setting("AWS_EC2_METADATA_SERVICE_ENDPOINT", "ec2_metadata_service_endpoint"))
      settings.endpoint = endpoint->first;
    if (auto v1 = setting("AWS_EC2_METADATA_V1_DISABLED", "ec2_metadata_v1_disabled")) {
      TV_TRY_ASSIGN(settings.v1_disabled, parseBoolSetting(v1->first, v1->second));
    }
    return cached(makeImdsProvider(std::move(settings), nullptr, in_.base.clock));
  }

  const CredentialChainInputs& in_;
  std::vector<std::string> not_configured_;
};

}  // namespace

Result<CredentialChain> makeDefaultCredentialChain(const CredentialChainInputs& inputs) {
  return ChainBuilder(inputs).build();
}

}  // namespace tv::aws
