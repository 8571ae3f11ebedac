#include "aws/config/credential_chain.h"

#include <set>
#include <utility>
#include <vector>

#include "aws/credentials/cached_provider.h"
#include "aws/credentials/chain_provider.h"
#include "aws/credentials/environment_provider.h"
#include "aws/credentials/static_provider.h"

namespace tv::aws {
namespace {

std::string profileSource(const std::string& name) { return fmt::format("shared profile \"{}\"", name); }

class ChainBuilder {
 public:
  explicit ChainBuilder(const CredentialChainInputs& inputs) : in_(inputs) {}

  Result<std::shared_ptr<CredentialsProvider>> build() {
    if (auto provider = makeEnvironmentProvider(in_.env)) return finish(ChainLink{"environment variables", provider});
    not_configured_.push_back("environment variables: AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not both set");

    const auto profile = in_.shared.profile(in_.profile_name);
    if (profile) {
      TV_TRY_ASSIGN(auto provider, fromProfile(in_.profile_name, *profile));
      if (provider) return finish(ChainLink{profileSource(in_.profile_name), provider});
      not_configured_.push_back(profileSource(in_.profile_name) + ": no credentials in it");
    } else {
      not_configured_.push_back(fmt::format("{}: not in {} or {}", profileSource(in_.profile_name), in_.paths.config,
                                            in_.paths.credentials));
    }
    return finish(std::nullopt);
  }

 private:
  Result<std::shared_ptr<CredentialsProvider>> finish(std::optional<ChainLink> link) {
    std::vector<ChainLink> links;
    if (link) links.push_back(std::move(*link));
    return makeCachedProvider(makeChainProvider(std::move(links), std::move(not_configured_)), in_.base.clock);
  }

  // The profile's credential source, or null when the profile has none.
  Result<std::shared_ptr<CredentialsProvider>> fromProfile(const std::string& name, const ConfigSection& profile) {
    TV_TRY_ASSIGN(auto keys, staticKeys(name, profile));
    if (keys) return keys;
    return nullptr;
  }

  Result<std::shared_ptr<CredentialsProvider>> staticKeys(const std::string& name, const ConfigSection& profile) {
    auto key_id = profile.getNonEmpty("aws_access_key_id");
    auto secret = profile.getNonEmpty("aws_secret_access_key");
    if (!key_id && !secret) return nullptr;
    if (!key_id || !secret)
      return failf("{} has partial credentials: aws_access_key_id and aws_secret_access_key must be set together",
                   profileSource(name));
    return makeStaticProvider(
        makeCredentials(std::move(*key_id), std::move(*secret), profile.getNonEmpty("aws_session_token").value_or("")));
  }

  const CredentialChainInputs& in_;
  std::vector<std::string> not_configured_;
};

}  // namespace

Result<std::shared_ptr<CredentialsProvider>> makeDefaultCredentialChain(const CredentialChainInputs& inputs) {
  return ChainBuilder(inputs).build();
}

}  // namespace tv::aws
