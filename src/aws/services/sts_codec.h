#pragma once
// STS (awsQuery): the wire form of AssumeRole and AssumeRoleWithWebIdentity.

#include "aws/operation.h"
#include "aws/http/http_client.h"
#include "aws/model/sts.h"
#include "base/error.h"

namespace tv::aws::sts {

const ServiceInfo& serviceInfo();

OperationRequest encodeAssumeRole(const AssumeRoleRequest& request);
Result<AssumeRoleResponse> decodeAssumeRole(const HttpResponse& response);

// Sent unsigned: the web identity token is the caller's proof of identity.
OperationRequest encodeAssumeRoleWithWebIdentity(const AssumeRoleWithWebIdentityRequest& request);
Result<AssumeRoleWithWebIdentityResponse> decodeAssumeRoleWithWebIdentity(const HttpResponse& response);

}  // namespace tv::aws::sts
