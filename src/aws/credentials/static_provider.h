#pragma once
// Credentials given as values: long-term keys from a profile or the environment, or the fixed
// credentials of one scanned account. They never expire.

#include <memory>
#include <string>

#include "aws/credentials_provider.h"

namespace tv::aws {

// Long-term (or fixed) credentials: the three values, no expiry.
Credentials makeCredentials(std::string accessKeyId, std::string secretAccessKey, std::string sessionToken);

// Yields `credentials` as given; whoever read them checks them.
std::shared_ptr<CredentialsProvider> makeStaticProvider(Credentials credentials);

}  // namespace tv::aws
