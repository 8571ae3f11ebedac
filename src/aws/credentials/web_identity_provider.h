#pragma once
// Credentials for a role assumed with a web identity token (an OIDC token file, as EKS and other
// platforms provide), through the unsigned STS AssumeRoleWithWebIdentity. The token file is read
// again on every refresh, since the platform rotates it.

#include <memory>
#include <string>

#include "aws/client_config.h"
#include "aws/credentials_provider.h"

namespace tv::aws {

struct WebIdentitySettings {
  std::string token_file;
  std::string role_arn;
  std::string session_name;  // empty: "aws-tallyvane-<unix seconds>"
  std::string source;        // for errors: "web identity from the environment"
};

std::shared_ptr<CredentialsProvider> makeWebIdentityProvider(WebIdentitySettings settings, ClientConfig sts_config);

}  // namespace tv::aws
