#pragma once
// Credentials of the EC2 instance profile, from the instance metadata service. IMDSv2 first: a
// session token from PUT /latest/api/token; when the service refuses tokens (403, 404, 405) or
// the PUT times out, plain IMDSv1 requests follow unless v1 is disabled. Then the role name from
// /latest/meta-data/iam/security-credentials/ and the role's credentials below it.
//
// Static stability: credentials that the service hands out already close to expiry (as during a
// metadata outage) are kept for another 15 minutes instead of failing every request.

#include <memory>
#include <string>

#include "aws/credentials_provider.h"
#include "aws/http/http_client.h"
#include "base/clock.h"

namespace tv::aws {

struct ImdsSettings {
  std::string endpoint = "http://169.254.169.254";  // no trailing '/'
  bool v1_disabled = false;
};

// `http` null: the short-timeout metadata transport.
std::shared_ptr<CredentialsProvider> makeImdsProvider(ImdsSettings settings, std::shared_ptr<HttpClient> http = nullptr,
                                                      std::shared_ptr<const Clock> clock = nullptr);

}  // namespace tv::aws
