/*
 * Obtains a role's credentials by calling AssumeRole on STS. Every resolve() sends a new request
 * built from the stored settings, converts the answer with fromStsCredentials, and wraps a failure
 * of either step so that it names the role and what the role belongs to. No credentials are kept
 * here between calls.
 */
#include "aws/credentials/assume_role_provider.h"

#include <utility>

#include "aws/credentials/role_credentials.h"
#include "aws/services/sts_client.h"

namespace tv::aws {
namespace {

class AssumeRoleProvider final : public CredentialsProvider {
 public:
  AssumeRoleProvider(AssumeRoleSettings settings, ClientConfig sts_config)
      : settings_(std::move(settings)),
        clock_(sts_config.clock ? sts_config.clock : systemClock()),
        sts_(std::move(sts_config)) {}

  Result<Credentials> resolve() override {
    sts::AssumeRoleRequest request;
    request.RoleArn = settings_.role_arn;
    request.RoleSessionName =
        settings_.session_name.empty() ? defaultSessionName(clock_->now()) : settings_.session_name;
    request.ExternalId = settings_.external_id;
    request.DurationSeconds = settings_.duration_seconds;
    auto response = sts_.AssumeRole(request);
    if (!response) return std::unexpected(wrap(std::move(response).error()));
    auto credentials = fromStsCredentials(response->Credentials);
    if (!credentials) return std::unexpected(wrap(std::move(credentials).error()));
    return credentials;
  }

 private:
  Error wrap(Error cause) const {
    return Error::wrap(std::move(cause), "failed to assume role {} for {}", settings_.role_arn, settings_.source);
  }

  const AssumeRoleSettings settings_;
  // Declared before sts_ because members are initialised in declaration order: the clock is copied
  // out of sts_config before that is moved into the client.
  const std::shared_ptr<const Clock> clock_;
  StsClient sts_;
};

}  // namespace

std::shared_ptr<CredentialsProvider> makeAssumeRoleProvider(AssumeRoleSettings settings, ClientConfig sts_config) {
  return std::make_shared<AssumeRoleProvider>(std::move(settings), std::move(sts_config));
}

}  // namespace tv::aws
