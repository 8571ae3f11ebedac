#pragma once
// CloudTrail (awsJson1_1): the wire form of DescribeTrails.

#include "aws/operation.h"
#include "aws/http/http_client.h"
#include "aws/model/cloudtrail.h"
#include "base/error.h"

namespace tv::aws::cloudtrail {

const ServiceInfo& serviceInfo();

// The request has no members: the body is "{}".
OperationRequest encodeDescribeTrails(const DescribeTrailsRequest& request);
Result<DescribeTrailsResponse> decodeDescribeTrails(const HttpResponse& response);

}  // namespace tv::aws::cloudtrail
