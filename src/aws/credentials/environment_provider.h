#pragma once
// Credentials from the environment: AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY (older names
// AWS_ACCESS_KEY and AWS_SECRET_KEY), with AWS_SESSION_TOKEN (or AWS_SECURITY_TOKEN). The
// variables are read when the provider is made, so the provider keeps no reference to `env`.

#include <memory>

#include "aws/credentials_provider.h"
#include "base/environment.h"

namespace tv::aws {

// True when both the key id and the secret are set and non-empty.
bool hasEnvironmentCredentials(const Environment& env);

// Null when hasEnvironmentCredentials(env) is false.
std::shared_ptr<CredentialsProvider> makeEnvironmentProvider(const Environment& env);

}  // namespace tv::aws
