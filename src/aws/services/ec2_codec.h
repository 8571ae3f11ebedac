#pragma once
// EC2 (ec2 protocol): the wire form of DescribeInstances, DescribeVolumes and DescribeRegions. Request lists are
// flattened with 1-based indexes and no ".member" (Filter.1.Value.1); answers are XML whose
// elements may come in any order (moto puts nextToken before reservationSet).

#include "aws/operation.h"
#include "aws/http/http_client.h"
#include "aws/model/ec2.h"
#include "base/error.h"

namespace tv::aws::ec2 {

const ServiceInfo& serviceInfo();

OperationRequest encodeDescribeInstances(const DescribeInstancesRequest& request);
Result<DescribeInstancesResponse> decodeDescribeInstances(const HttpResponse& response);

OperationRequest encodeDescribeVolumes(const DescribeVolumesRequest& request);
Result<DescribeVolumesResponse> decodeDescribeVolumes(const HttpResponse& response);

OperationRequest encodeDescribeRegions(const DescribeRegionsRequest& request);
Result<DescribeRegionsResponse> decodeDescribeRegions(const HttpResponse& response);

}  // namespace tv::aws::ec2
