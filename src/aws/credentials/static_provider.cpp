/*
 * Wraps credentials that are already known in the provider interface. The values are gathered into
 * a record, held by a provider that hands them out unchanged, and for the fixed variant put behind
 * the cached provider as well.
 */
#include "aws/credentials/static_provider.h"

#include <utility>

#include "aws/credentials/cached_provider.h"

namespace tv::aws {
namespace {

class StaticProvider final : public CredentialsProvider {
 public:
  explicit StaticProvider(Credentials credentials) : credentials_(std::move(credentials)) {}

  // Returns a copy of a constant member, so calls share no changing state and need no lock; it
  // cannot fail.
  Result<Credentials> resolve() override { return credentials_; }

 private:
  const Credentials credentials_;
};

}  // namespace

Credentials makeCredentials(std::string accessKeyId, std::string secretAccessKey, std::string sessionToken) {
  // CanExpire and Expires keep their defaults, as there is no expiry to set.
  Credentials credentials;
  credentials.AccessKeyId = std::move(accessKeyId);
  credentials.SecretAccessKey = std::move(secretAccessKey);
  credentials.SessionToken = std::move(sessionToken);
  return credentials;
}

std::shared_ptr<CredentialsProvider> makeStaticProvider(Credentials credentials) {
  return std::make_shared<StaticProvider>(std::move(credentials));
}

std::shared_ptr<CredentialsProvider> makeFixedCredentialsProvider(std::string accessKeyId, std::string secretAccessKey,
                                                                  std::string sessionToken) {
  return makeCachedProvider(makeStaticProvider(
      makeCredentials(std::move(accessKeyId), std::move(secretAccessKey), std::move(sessionToken))));
}

}  // namespace tv::aws
