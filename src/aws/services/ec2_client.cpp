/*
 * Connects the three EC2 queries to one pipeline. Each method encodes its request, and the
 * pipeline's answer is read by the decoder named beside it. That decoder expects the root element
 * of its own operation, so encoder and decoder must be changed together or every answer would be
 * refused.
 */
#include "aws/services/ec2_client.h"

#include "aws/services/ec2_codec.h"
#include "aws/services/service_call.h"

namespace tv::aws {

Ec2ApiClient::Ec2ApiClient(ClientConfig config) : pipeline_(ec2::serviceInfo(), std::move(config)) {}

Result<ec2::DescribeInstancesResponse> Ec2ApiClient::DescribeInstances(const ec2::DescribeInstancesRequest& request) {
  return invokeOperation(pipeline_, ec2::serviceInfo(), ec2::encodeDescribeInstances(request),
                         ec2::decodeDescribeInstances);
}

Result<ec2::DescribeVolumesResponse> Ec2ApiClient::DescribeVolumes(const ec2::DescribeVolumesRequest& request) {
  return invokeOperation(pipeline_, ec2::serviceInfo(), ec2::encodeDescribeVolumes(request),
                         ec2::decodeDescribeVolumes);
}

Result<ec2::DescribeRegionsResponse> Ec2ApiClient::DescribeRegions(const ec2::DescribeRegionsRequest& request) {
  return invokeOperation(pipeline_, ec2::serviceInfo(), ec2::encodeDescribeRegions(request),
                         ec2::decodeDescribeRegions);
}

}  // namespace tv::aws
