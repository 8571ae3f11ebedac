#pragma once
// The run's base identity: the credential source that the default configuration carries.
//
// It starts as the configuration chain's own source. Once the start-up role has been assumed,
// the run switches it to that role, so every later request of the clients built from the default
// configuration (the member-account AssumeRole requests, DescribeRegions, the organization
// requests and the trail report) is signed with the role's credentials. The role's credentials
// are renewed shortly before they expire by the same AssumeRole request, sent through an STS
// client of the original identity. Copies of a ClientConfig share the provider, so clients built
// before the switch follow it too.

#include <memory>
#include <mutex>

#include "aws/credentials_provider.h"
#include "aws/model/sts.h"
#include "interfaces/aws_types.h"
#include "interfaces/sts_client.h"
#include "base/clock.h"

namespace tv {

class BaseIdentity final : public aws::CredentialsProvider {
 public:
  explicit BaseIdentity(std::shared_ptr<aws::CredentialsProvider> original);

  Result<Credentials> resolve() override;

  // From now on every resolve goes to `provider`.
  void switchTo(std::shared_ptr<aws::CredentialsProvider> provider);
  bool switched() const;
  const std::shared_ptr<aws::CredentialsProvider>& original() const { return original_; }

 private:
  const std::shared_ptr<aws::CredentialsProvider> original_;
  mutable std::mutex mutex_;
  std::shared_ptr<aws::CredentialsProvider> current_;
  bool switched_ = false;
};

// The start-up role's credentials: first the ones just assumed, then, ahead of each expiry, the
// answer to `request` sent again through `originalIdentitySts`. Cached and refreshed by the AWS
// layer's credential cache, so concurrent callers share one renewal.
std::shared_ptr<aws::CredentialsProvider> makeRenewingRoleProvider(std::shared_ptr<STSClient> originalIdentitySts,
                                                                   aws::sts::AssumeRoleRequest request,
                                                                   Credentials assumed,
                                                                   std::shared_ptr<const Clock> clock);

// Puts a BaseIdentity over the credential source of `defaultConfig` and returns it; null (and
// the configuration unchanged) when the configuration has no credential source.
std::shared_ptr<BaseIdentity> installBaseIdentity(ClientConfig& defaultConfig);

// Switches `identity` to the start-up role; renewals go through an STS client built from
// `defaultConfig` with the original identity.
void adoptStartUpRole(BaseIdentity& identity, const ClientConfig& defaultConfig,
                      const aws::sts::AssumeRoleRequest& request, const Credentials& assumed);

// The configuration that the organization client factory builds from: the scan's configuration,
// signed with the start-up role once that is the base identity, and unchanged otherwise.
ClientConfig organizationsClientConfig(ClientConfig scanConfig, const std::shared_ptr<BaseIdentity>& identity);

}  // namespace tv
