#pragma once
// A source of credentials. Every credential source of the configuration chain (environment,
// profile, role, web identity, SSO, process, container, instance metadata) is one implementation;
// the chain and the cache are implementations over other providers. Providers are shared between
// copies of a ClientConfig and must be safe for concurrent use.

#include <memory>
#include <string>

#include "aws/credentials.h"
#include "base/error.h"

namespace tv::aws {

class CredentialsProvider {
 public:
  virtual ~CredentialsProvider() = default;
  // Returns current credentials, or an error that names the source and the cause (never a secret).
  virtual Result<Credentials> resolve() = 0;
};

// Always yields the given values, with no expiry, wrapped in the credential cache.
std::shared_ptr<CredentialsProvider> makeFixedCredentialsProvider(std::string accessKeyId, std::string secretAccessKey,
                                                                  std::string sessionToken);

}  // namespace tv::aws
