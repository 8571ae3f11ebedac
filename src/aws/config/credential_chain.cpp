/*
 * Walks the possible credential sources in a fixed order, stops at the first one that is
 * configured and wraps it in a cached provider. A source that is configured but broken ends the
 * walk with an error instead of falling through to the next. A builder made for one call holds the
 * inputs and a growing list of notes on the sources passed over, which go into the chain provider.
 * For the selected profile, source_profile links are followed in a loop down to base credentials,
 * then the roles are layered back up, each signing with the credentials of the layer below.
 */
#include "aws/config/credential_chain.h"

#include <optional>
#include <unordered_set>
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
#include "base/starting_state.h"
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
  // Looks at the provider alone, so an empty Source can stand for "this profile has nothing"
  // without being an error.
  explicit operator bool() const { return provider != nullptr; }
};

std::string profileSource(const std::string& name) { return fmt::format("shared profile \"{}\"", name); }

// Each role of a source_profile chain is assumed with the credentials of the role below it, one
// call nested in the next when the chain is resolved; real chains have a handful of roles.
constexpr std::size_t kMaxChainedRoles = 100;

// A role of a source_profile chain, and where the credentials that assume it come from: the
// profile named by `source_profile`, or else the profile's credential_source.
struct ChainedRole {
  std::string profile_name;
  std::string role_arn;
  // Held by value because assumeRole reads the session name, external id and duration from it
  // after the walk has moved on to other profiles.
  ConfigSection profile;
  std::optional<std::string> source_profile;
};

// Good for a single build() call, as finish() moves the collected notes out. Where a helper
// returning Result<ProviderPtr> can yield null, null means "not configured" and an error means
// "configured but wrong"; the caller decides whether null becomes a note or a failure.
class ChainBuilder {
 public:
  explicit ChainBuilder(const CredentialChainInputs& inputs) : in_(inputs) {}

  Result<CredentialChain> build() {
    // Half a key pair counts as none here: with just AWS_ACCESS_KEY_ID set the search goes on,
    // whereas staticKeys treats half a pair in a profile as an error.
    if (auto provider = makeEnvironmentProvider(in_.env)) return finish(ChainLink{"environment variables", provider});
    not_configured_.push_back("environment variables: AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not both set");

    // The null case needs no note here, since environmentWebIdentity adds its own before
    // returning.
    TV_TRY_ASSIGN(auto web_identity, environmentWebIdentity());
    if (web_identity) return finish(ChainLink{"web identity from the environment", web_identity});

    if (const auto profile = in_.shared.profile(in_.profile_name)) {
      auto provider = fromProfile(in_.profile_name, *profile);
      if (!provider) return std::unexpected(std::move(provider).error());
      // An empty Source lets the search go on to container and instance credentials; a usable one
      // is reported with its kind, e.g. shared profile "dev" (static keys).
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
    // Whether the metadata service answers cannot be told at load time, so this link is marked
    // optional: it is chosen on settings alone and may turn out to have nothing when first asked.
    if (imds) return finish(ChainLink{"EC2 instance metadata", imds, /*optional=*/true});
    not_configured_.push_back("EC2 instance metadata: disabled by AWS_EC2_METADATA_DISABLED");
    return finish(std::nullopt);
  }

 private:
  // Without a link the chain provider is still built, from zero links and the notes. The load then
  // succeeds with source "none", and the list of what was tried appears when credentials are
  // requested.
  Result<CredentialChain> finish(std::optional<ChainLink> link) {
    CredentialChain chain;
    // Has to be read before the link is moved into the vector below.
    chain.source = link ? link->source : "none";
    std::vector<ChainLink> links;
    if (link) links.push_back(std::move(*link));
    chain.provider = makeCachedProvider(makeChainProvider(std::move(links), std::move(not_configured_)), in_.base.clock);
    return chain;
  }

  // The configuration that the sources' own calls use, signing with `credentials`.
  ClientConfig callConfig(ProviderPtr credentials) const {
    // A null argument clears whatever credentials the base carries. That suits web identity calls,
    // where the token is the proof and no signature is needed.
    ClientConfig config = in_.base;
    config.credentials = std::move(credentials);
    return config;
  }

  Result<ProviderPtr> environmentWebIdentity() {
    auto token_file = in_.env.getNonEmpty("AWS_WEB_IDENTITY_TOKEN_FILE");
    // The token file is the switch: AWS_ROLE_ARN on its own does not select this source, while a
    // file without a role is an error.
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

  // The credential source of profile `name`, or an empty Source when it has none. A role whose
  // base is a source_profile is followed down the chain in a loop; the roles are then assumed
  // bottom-up, each over the credentials of the one below it.
  Result<Source> fromProfile(const std::string& name, const ConfigSection& profile) {
    // Runs from the selected profile downwards, so the last entry is the first to be layered over
    // the base credentials.
    std::vector<ChainedRole> roles;
    std::vector<std::string> visited;  // in chain order, for the loop message
    std::unordered_set<std::string> seen;
    std::string current_name = name;
    ConfigSection current = profile;
    Source base;
    for (;;) {
      visited.push_back(current_name);
      seen.insert(current_name);
      TV_TRY_ASSIGN(auto step, profileStep(current_name, current));
      // A role over a credential_source is recorded too; its step has no source_profile, so the
      // walk ends just below with that source as the base.
      if (step.role_arn) roles.push_back(ChainedRole{current_name, *step.role_arn, current, step.source_profile});
      if (!step.source_profile) {
        base = std::move(step.source);
        break;
      }
      const std::string target = *step.source_profile;
      const bool self = target == current_name;
      // A profile naming itself passes this check because it may carry its own static keys. For a
      // -> b -> a, the walk stands at b when it finds a already seen.
      if (!self && seen.contains(target))
        return failf("{} forms a source_profile loop: {} -> {}", profileSource(current_name), fmt::join(visited, " -> "),
                     target);
      auto target_profile = in_.shared.profile(target);
      if (!target_profile)
        return failf("{} names source_profile \"{}\", which does not exist", profileSource(current_name), target);
      // A source profile's own keys are used even when it also has a role_arn.
      TV_TRY_ASSIGN(auto keys, staticKeys(target, *target_profile));
      // Keys end the walk, so the target's own role_arn and source_profile are not followed.
      if (keys) {
        visited.push_back(target);
        base = Source{keys, "static keys"};
        break;
      }
      // Without this stop a self-reference lacking keys would revisit the same profile endlessly,
      // as the loop check above lets it through.
      if (self) return failf("{} names itself as source_profile but has no static keys", profileSource(current_name));
      current_name = target;
      current = std::move(*target_profile);
    }
    // An empty base is fine when no role was collected: the selected profile simply holds no
    // credentials. With a role, visited.back() is the profile found empty and roles.back() the one
    // that named it.
    if (!base && !roles.empty())
      return failf("source_profile \"{}\" of {} has no credentials", visited.back(),
                   profileSource(roles.back().profile_name));
    // Tested after the walk, so a loop is reported as a loop whatever its length.
    if (roles.size() > kMaxChainedRoles)
      return failf("{} chains {} roles through source_profile, more than the {} allowed: {}", profileSource(name),
                   roles.size(), kMaxChainedRoles, fmt::join(visited, " -> "));

    ProviderPtr provider = std::move(base.provider);
    // Bottom-up: for p0 over p1 over p2 with keys in p2, p1's role is wrapped around the keys
    // first, then p0's around that. With no roles the base provider passes through unchanged.
    for (auto role = roles.rbegin(); role != roles.rend(); ++role) {
      TV_TRY_ASSIGN(provider, assumeRole(*role, std::move(provider)));
    }
    return Source{std::move(provider), chainKind(roles, base.kind)};
  }

  // What one profile of a chain yields: its own credentials, or a role assumed over a
  // credential_source (`source`) or over the credentials of `source_profile`.
  struct ProfileStep {
    // Left empty when source_profile is set, since the credentials are then found further down the
    // chain.
    Source source;
    std::optional<std::string> role_arn;
    std::optional<std::string> source_profile;
  };

  static ProfileStep ownCredentials(Source source) { return ProfileStep{std::move(source), std::nullopt, std::nullopt}; }

  Result<ProfileStep> profileStep(const std::string& name, const ConfigSection& profile) {
    const auto source = profileSource(name);
    auto role_arn = profile.getNonEmpty("role_arn");
    auto source_profile = profile.getNonEmpty("source_profile");
    auto credential_source = profile.getNonEmpty("credential_source");
    auto web_identity_file = profile.getNonEmpty("web_identity_token_file");
    // Read before the role is considered, so half a pair of keys fails the load even in a profile
    // with a role_arn.
    TV_TRY_ASSIGN(auto keys, staticKeys(name, profile));

    // Without a role, static keys win over the remaining settings. After them, settings that need
    // a role are reported rather than ignored, and then SSO is tried before credential_process.
    if (!role_arn) {
      if (keys) return ownCredentials(Source{keys, "static keys"});
      if (web_identity_file) return failf("{} has web_identity_token_file but no role_arn", source);
      if (source_profile || credential_source)
        return failf("{} has {} but no role_arn", source, source_profile ? "source_profile" : "credential_source");
      TV_TRY_ASSIGN(auto sso, ssoProvider(name, profile));
      if (sso) return ownCredentials(std::move(sso));
      if (auto command = profile.getNonEmpty("credential_process"))
        return ownCredentials(Source{cached(makeProcessProvider(ProcessSettings{
                                         .command = *command, .source = source, .starting = processStartingState()})),
                                     "credential_process"});
      return ProfileStep{};
    }

    if (profile.getNonEmpty("mfa_serial"))
      return failf("{} requires an MFA code (mfa_serial), which this tool cannot prompt for; use a profile without "
                   "mfa_serial or supply session credentials",
                   source);
    if (source_profile && credential_source)
      return failf("{} has both source_profile and credential_source; set only one", source);
    if (source_profile) return ProfileStep{Source{}, role_arn, source_profile};
    if (credential_source) {
      TV_TRY_ASSIGN(auto provider, credentialSource(name, *credential_source));
      return ProfileStep{Source{std::move(provider), "credential_source " + *credential_source}, role_arn, std::nullopt};
    }
    // Reached when neither source_profile nor credential_source is set. The web identity call
    // itself takes on the role, hence ownCredentials: passing role_arn along would make
    // fromProfile assume it a second time.
    if (web_identity_file) {
      return ownCredentials(Source{cached(makeWebIdentityProvider(
                                       WebIdentitySettings{.token_file = *web_identity_file,
                                                           .role_arn = *role_arn,
                                                           .session_name = profile.getNonEmpty("role_session_name").value_or(""),
                                                           .source = source},
                                       callConfig(nullptr))),
                                   "web identity"});
    }
    return failf("{} has role_arn but neither source_profile nor credential_source", source);
  }

  // `base` signs the AssumeRole call, which is how the layers nest: resolving this provider draws
  // on the one below. The cache around each layer lets a lower role's credentials be reused.
  Result<ProviderPtr> assumeRole(const ChainedRole& role, ProviderPtr base) const {
    const auto source = profileSource(role.profile_name);
    AssumeRoleSettings settings{.role_arn = role.role_arn,
                                .session_name = role.profile.getNonEmpty("role_session_name").value_or(""),
                                .external_id = role.profile.getNonEmpty("external_id"),
                                .duration_seconds = std::nullopt,
                                .source = source};
    if (auto duration = role.profile.getNonEmpty("duration_seconds")) {
      // The bounds are seconds, 15 minutes to 12 hours, so a value of 60 fails the load.
      TV_TRY_ASSIGN(settings.duration_seconds,
                    parseIntSetting(*duration, fmt::format("duration_seconds in {}", source), 900, 43200));
    }
    return cached(makeAssumeRoleProvider(std::move(settings), callConfig(std::move(base))));
  }

  // "assume role via source_profile \"base\" (assume role via credential_source Environment)":
  // built in one pass, as a long chain would make nested formatting quadratic.
  static std::string chainKind(const std::vector<ChainedRole>& roles, const std::string& base_kind) {
    std::string kind;
    std::size_t open = 0;
    for (const auto& role : roles) {
      kind += "assume role via ";
      if (role.source_profile) {
        // Each source_profile opens one bracket, closed after the base kind. A role over a
        // credential_source opens none, because the base kind already reads "credential_source
        // EcsContainer".
        kind += fmt::format("source_profile \"{}\" (", *role.source_profile);
        ++open;
      }
    }
    kind += base_kind;
    kind.append(open, ')');
    return kind;
  }

  // Names are matched exactly, so "environment" is rejected. A source that build() would pass over
  // with a note is an error here, because the profile asked for it by name.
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
    // sso_region by itself does not count as a sign-on setup, so a profile with just that setting
    // yields an empty Source.
    if (!session_name && !start_url && !account && !role) return Source{};

    if (session_name) {
      const ConfigSection* session = in_.shared.ssoSession(*session_name);
      if (session == nullptr) return failf("{} names sso_session \"{}\", which the config file does not have", source, *session_name);
      // The pairs point at the locals, so the assignment ending the loop body fills in start_url
      // and region themselves. The session must supply both; a profile may repeat a value but not
      // contradict it, as with us-east-1 against the session's eu-west-1.
      for (auto [key, value] : {std::pair{"sso_start_url", &start_url}, std::pair{"sso_region", &region}}) {
        auto from_session = session->getNonEmpty(key);
        if (!from_session) return failf("sso-session \"{}\" has no {}", *session_name, key);
        if (*value && **value != *from_session)
          return failf("{} has {} {:?}, which differs from sso-session \"{}\"", source, key, **value, *session_name);
        *value = from_session;
      }
    }
    // Serves both forms: after a session the first two are filled in, so just the account or role
    // can be missing. Otherwise the first gap in this order is named.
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
    // Bad settings, such as plain http to a remote host, come back as an error and fail the load,
    // while absent settings give null.
    TV_TRY_ASSIGN(auto settings, containerSettingsFrom(in_.env));
    if (!settings) return nullptr;
    return cached(makeContainerProvider(std::move(*settings), in_.base.http, in_.base.clock));
  }

  // Null when AWS_EC2_METADATA_DISABLED is true.
  Result<ProviderPtr> imdsProvider() const {
    // Just the word true, in any letter case, disables the source; a value such as 1 leaves it on.
    if (auto disabled = in_.env.getNonEmpty("AWS_EC2_METADATA_DISABLED"); disabled && toLower(*disabled) == "true")
      return nullptr;
    const auto profile = in_.shared.profile(in_.profile_name);
    // Pairs the value with a description of where it was found, so an error can name the variable
    // or profile key. The environment wins over the selected profile.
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
    // Applied after the mode so that an explicit endpoint replaces the one the mode chose; an
    // invalid mode still fails first.
    if (auto endpoint = setting("AWS_EC2_METADATA_SERVICE_ENDPOINT", "ec2_metadata_service_endpoint"))
      settings.endpoint = endpoint->first;
    if (auto v1 = setting("AWS_EC2_METADATA_V1_DISABLED", "ec2_metadata_v1_disabled")) {
      TV_TRY_ASSIGN(settings.v1_disabled, parseBoolSetting(v1->first, v1->second));
    }
    return cached(makeImdsProvider(std::move(settings), in_.base.http, in_.base.clock));
  }

  // Borrowed, so the inputs must outlive the builder.
  const CredentialChainInputs& in_;
  // One note per source passed over, in the order tried.
  std::vector<std::string> not_configured_;
};

}  // namespace

Result<CredentialChain> makeDefaultCredentialChain(const CredentialChainInputs& inputs) {
  return ChainBuilder(inputs).build();
}

}  // namespace tv::aws
