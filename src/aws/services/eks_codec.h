#pragma once
// EKS (restJson1): the wire form of ListClusters, GET /clusters with the token in the query.

#include "aws/operation.h"
#include "aws/http/http_client.h"
#include "aws/model/eks.h"
#include "base/error.h"

namespace tv::aws::eks {

const ServiceInfo& serviceInfo();

OperationRequest encodeListClusters(const ListClustersRequest& request);
Result<ListClustersResponse> decodeListClusters(const HttpResponse& response);

}  // namespace tv::aws::eks
