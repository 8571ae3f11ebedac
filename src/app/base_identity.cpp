/*
 * Keeps the provider object that clients hold fixed while the source behind it can be swapped.
 * installBaseIdentity has to run first, because adoptStartUpRole builds the renewing STS client
 * from the source the wrapper took over. A resolve passes through the wrapper to the current
 * source, which after the switch is a cache over StartUpRoleSource. The wrapper and the role
 * source each guard their changing state with a mutex of their own and release it before a request
 * goes out.
 */
#include "app/base_identity.h"

#include <utility>

#include "aws/credentials/cached_provider.h"
#include "clients/aws_clients.h"

namespace tv {
namespace {

// The source behind the cache: hands out the credentials of the start-up AssumeRole once, and
// afterwards sends the same request again for each renewal.
class StartUpRoleSource final : public aws::CredentialsProvider {
 public:
  StartUpRoleSource(std::shared_ptr<STSClient> sts, aws::sts::AssumeRoleRequest request, Credentials assumed)
      : sts_(std::move(sts)), request_(std::move(request)), assumed_(std::move(assumed)) {}

  Result<Credentials> resolve() override {
    {
      std::lock_guard lock(mutex_);
      // The exchange empties assumed_ while handing its value out, so the next call falls through
      // to AssumeRole.
      if (assumed_) return *std::exchange(assumed_, std::nullopt);
    }
    auto response = sts_->AssumeRole(request_);
    if (!response) {
      return std::unexpected(Error::wrap(std::move(response).error(), "failed to renew the credentials of role {}",
                                         request_.RoleArn));
    }
    // The result below is marked as expiring, so an answer without an expiry becomes an error
    // instead of credentials with CanExpire set and no time.
    if (!response->Credentials || !response->Credentials->Expiration) {
      return failf("failed to renew the credentials of role {}: the answer holds no credentials with an expiry",
                   request_.RoleArn);
    }
    const auto& fresh = *response->Credentials;
    return Credentials{
        .AccessKeyId = fresh.AccessKeyId.value_or(""),
        .SecretAccessKey = fresh.SecretAccessKey.value_or(""),
        .SessionToken = fresh.SessionToken.value_or(""),
        .CanExpire = true,
        .Expires = fresh.Expiration,
    };
  }

 private:
  const std::shared_ptr<STSClient> sts_;
  const aws::sts::AssumeRoleRequest request_;
  std::mutex mutex_;
  std::optional<Credentials> assumed_;
};

}  // namespace

// current_ copies the member because the parameter has already been moved from; original_ is
// declared first and so is ready.
BaseIdentity::BaseIdentity(std::shared_ptr<aws::CredentialsProvider> original)
    : original_(std::move(original)), current_(original_) {}

Result<Credentials> BaseIdentity::resolve() {
  std::shared_ptr<aws::CredentialsProvider> current;
  {
    // The copied pointer keeps the old source alive if switchTo replaces it while its resolve is
    // still running.
    std::lock_guard lock(mutex_);
    current = current_;
  }
  return current->resolve();
}

void BaseIdentity::switchTo(std::shared_ptr<aws::CredentialsProvider> provider) {
  // One lock covers both fields, so no reader sees switched_ true with the old source.
  std::lock_guard lock(mutex_);
  current_ = std::move(provider);
  switched_ = true;
}

bool BaseIdentity::switched() const {
  std::lock_guard lock(mutex_);
  return switched_;
}

std::shared_ptr<aws::CredentialsProvider> makeRenewingRoleProvider(std::shared_ptr<STSClient> originalIdentitySts,
                                                                   aws::sts::AssumeRoleRequest request,
                                                                   Credentials assumed,
                                                                   std::shared_ptr<const Clock> clock) {
  return aws::makeCachedProvider(
      std::make_shared<StartUpRoleSource>(std::move(originalIdentitySts), std::move(request), std::move(assumed)),
      std::move(clock));
}

std::shared_ptr<BaseIdentity> installBaseIdentity(ClientConfig& defaultConfig) {
  if (!defaultConfig.credentials) return nullptr;
  auto identity = std::make_shared<BaseIdentity>(defaultConfig.credentials);
  defaultConfig.credentials = identity;
  return identity;
}

void adoptStartUpRole(BaseIdentity& identity, const ClientConfig& defaultConfig,
                      const aws::sts::AssumeRoleRequest& request, const Credentials& assumed) {
  ClientConfig original = defaultConfig;
  // Left in place, the wrapper would have each renewal signed by the role that is being renewed.
  original.credentials = identity.original();
  identity.switchTo(makeRenewingRoleProvider(NewSTSClient(original), request, assumed, defaultConfig.clock));
}

ClientConfig organizationsClientConfig(ClientConfig scanConfig, const std::shared_ptr<BaseIdentity>& identity) {
  if (identity && identity->switched()) scanConfig.credentials = identity;
  return scanConfig;
}

}  // namespace tv
