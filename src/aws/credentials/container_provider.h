#pragma once
// Credentials from the container credential endpoint: ECS task roles
// (AWS_CONTAINER_CREDENTIALS_RELATIVE_URI, on 169.254.170.2) and full URIs such as the EKS Pod
// Identity agent's (AWS_CONTAINER_CREDENTIALS_FULL_URI), with an optional authorization token
// read from AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE on every request, or from
// AWS_CONTAINER_AUTHORIZATION_TOKEN.

#include <memory>
#include <optional>
#include <string>

#include "aws/credentials_provider.h"
#include "aws/http/http_client.h"
#include "base/clock.h"
#include "base/environment.h"
#include "base/error.h"

namespace tv::aws {

struct ContainerSettings {
  std::string url;
  std::optional<std::string> token;       // the Authorization header's value
  std::optional<std::string> token_file;  // wins over `token`
};

// The settings the environment gives, nothing when neither URI variable is set, or an error for a
// full URI on a host that may not serve credentials (only https, loopback, and the ECS and EKS
// agent addresses may) or an unusable token.
Result<std::optional<ContainerSettings>> containerSettingsFrom(const Environment& env);

// `http` null: the short-timeout metadata transport. Up to 3 attempts, 1 s apart on `clock`.
std::shared_ptr<CredentialsProvider> makeContainerProvider(ContainerSettings settings,
                                                           std::shared_ptr<HttpClient> http = nullptr,
                                                           std::shared_ptr<const Clock> clock = nullptr);

}  // namespace tv::aws
