#pragma once
// Cloud Control API (awsJson1_0): the wire form of ListResources.

#include "aws/operation.h"
#include "aws/http/http_client.h"
#include "aws/model/cloudcontrol.h"
#include "base/error.h"

namespace tv::aws::cloudcontrol {

const ServiceInfo& serviceInfo();

OperationRequest encodeListResources(const ListResourcesRequest& request);
// Reads each description's Identifier; the Properties text is not parsed, as nothing reads it.
Result<ListResourcesResponse> decodeListResources(const HttpResponse& response);

}  // namespace tv::aws::cloudcontrol
