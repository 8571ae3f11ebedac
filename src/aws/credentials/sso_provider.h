#pragma once
// Credentials of an IAM Identity Center (single sign-on) permission set: the access token that
// "aws sso login" cached is exchanged through the SSO portal's GetRoleCredentials for the role's
// credentials. For an sso-session profile, a token close to expiry is first refreshed through
// SSO-OIDC CreateToken and written back to the cache; a legacy profile (start URL in the profile)
// cannot refresh. An expired or rejected login asks the user to run "aws sso login".

#include <memory>
#include <optional>
#include <string>

#include "aws/client_config.h"
#include "aws/credentials_provider.h"

namespace tv::aws {

struct SsoSettings {
  std::string start_url;
  std::string region;  // sso_region: where the portal and OIDC calls go
  std::string account_id;
  std::string role_name;
  std::optional<std::string> session_name;  // the sso-session; absent for a legacy profile
  std::string cache_dir;                    // ~/.aws/sso/cache; empty without a home directory
  std::string profile;                      // for the "aws sso login --profile" hint
};

// `base` carries endpoints, retries and transport; its region and credentials are not used.
std::shared_ptr<CredentialsProvider> makeSsoProvider(SsoSettings settings, ClientConfig base);

}  // namespace tv::aws
