#pragma once
// EFS (restJson1): the wire form of DescribeFileSystems, GET /2015-02-01/file-systems with the
// page size and token in the query (MaxItems, Marker) and the next token as NextMarker.

#include "aws/operation.h"
#include "aws/http/http_client.h"
#include "aws/model/efs.h"
#include "base/error.h"

namespace tv::aws::efs {

const ServiceInfo& serviceInfo();

OperationRequest encodeDescribeFileSystems(const DescribeFileSystemsRequest& request);
Result<DescribeFileSystemsResponse> decodeDescribeFileSystems(const HttpResponse& response);

}  // namespace tv::aws::efs
