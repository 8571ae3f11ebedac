#include "aws/services/sts_client.h"

#include "aws/services/service_call.h"
#include "aws/services/sts_codec.h"

namespace tv::aws {

StsClient::StsClient(ClientConfig config) : pipeline_(sts::serviceInfo(), std::move(config)) {}

Result<sts::AssumeRoleResponse> StsClient::AssumeRole(const sts::AssumeRoleRequest& request) {
  return invokeOperation(pipeline_, sts::serviceInfo(), sts::encodeAssumeRole(request), sts::decodeAssumeRole);
}

Result<sts::AssumeRoleWithWebIdentityResponse> StsClient::AssumeRoleWithWebIdentity(
    const sts::AssumeRoleWithWebIdentityRequest& request) {
  return invokeOperation(pipeline_, sts::serviceInfo(), sts::encodeAssumeRoleWithWebIdentity(request),
                         sts::decodeAssumeRoleWithWebIdentity);
}

}  // namespace tv::aws
