#pragma once
// The STS client: AssumeRole, and AssumeRoleWithWebIdentity for the web identity credential
// source. Safe for concurrent use.

#include "aws/client/request_pipeline.h"
#include "aws/client_config.h"
#include "aws/model/sts.h"
#include "base/error.h"

namespace tv::aws {

class StsClient {
 public:
  explicit StsClient(ClientConfig config);

  Result<sts::AssumeRoleResponse> AssumeRole(const sts::AssumeRoleRequest& request);
  Result<sts::AssumeRoleWithWebIdentityResponse> AssumeRoleWithWebIdentity(
      const sts::AssumeRoleWithWebIdentityRequest& request);

 private:
  RequestPipeline pipeline_;
};

}  // namespace tv::aws
