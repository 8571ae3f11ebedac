#pragma once
// Credentials of a role, assumed through STS AssumeRole with the credentials of a source (the
// profile named by source_profile, or a credential_source). The source's credentials sign the
// call; the STS endpoint follows the configuration's region and endpoint settings.

#include <memory>
#include <optional>
#include <string>

#include "aws/client_config.h"
#include "aws/credentials_provider.h"

namespace tv::aws {

struct AssumeRoleSettings {
  std::string role_arn;
  std::string session_name;  // empty: "aws-tallyvane-<unix seconds>"
  std::optional<std::string> external_id;
  std::optional<int> duration_seconds;
  std::string source;  // what the role belongs to, for errors: "shared profile \"dev\""
};

// `sts_config` carries region, endpoints, retries and transport; its credentials are the source's.
std::shared_ptr<CredentialsProvider> makeAssumeRoleProvider(AssumeRoleSettings settings, ClientConfig sts_config);

}  // namespace tv::aws
