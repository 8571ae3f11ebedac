/*
 * Gives callers typed instance, volume and region queries over one pipeline made at construction.
 * Each call sends one request and returns one response, so following a NextToken is up to the
 * caller.
 */
#pragma once
// The EC2 client. Safe for concurrent use.

#include "aws/client/request_pipeline.h"
#include "aws/client_config.h"
#include "aws/model/ec2.h"
#include "base/error.h"

namespace tv::aws {

class Ec2ApiClient {
 public:
  explicit Ec2ApiClient(ClientConfig config);

  Result<ec2::DescribeInstancesResponse> DescribeInstances(const ec2::DescribeInstancesRequest& request);
  Result<ec2::DescribeVolumesResponse> DescribeVolumes(const ec2::DescribeVolumesRequest& request);
  Result<ec2::DescribeRegionsResponse> DescribeRegions(const ec2::DescribeRegionsRequest& request);

 private:
  RequestPipeline pipeline_;
};

}  // namespace tv::aws
