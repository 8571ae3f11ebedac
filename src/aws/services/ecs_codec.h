#pragma once
// ECS (awsJson1_1): the wire form of ListClusters, ListServices, DescribeServices and
// DescribeTaskDefinition.

#include "aws/operation.h"
#include "aws/http/http_client.h"
#include "aws/model/ecs.h"
#include "base/error.h"

namespace tv::aws::ecs {

const ServiceInfo& serviceInfo();

OperationRequest encodeListClusters(const ListClustersRequest& request);
Result<ListClustersResponse> decodeListClusters(const HttpResponse& response);

OperationRequest encodeListServices(const ListServicesRequest& request);
Result<ListServicesResponse> decodeListServices(const HttpResponse& response);

// "services" is required by the model and always sent, as [] when the list is empty.
OperationRequest encodeDescribeServices(const DescribeServicesRequest& request);
Result<DescribeServicesResponse> decodeDescribeServices(const HttpResponse& response);

OperationRequest encodeDescribeTaskDefinition(const DescribeTaskDefinitionRequest& request);
Result<DescribeTaskDefinitionResponse> decodeDescribeTaskDefinition(const HttpResponse& response);

}  // namespace tv::aws::ecs
