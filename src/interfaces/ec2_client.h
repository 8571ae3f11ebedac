/*
 * Declares the EC2 reads as pure virtual calls that answer with a response or an error, so callers
 * do not depend on how requests are sent.
 */
#pragma once
#include "aws/model/ec2.h"
#include "base/error.h"

namespace tv {

class EC2Client {
 public:
  virtual ~EC2Client() = default;
  virtual Result<aws::ec2::DescribeInstancesResponse> DescribeInstances(const aws::ec2::DescribeInstancesRequest& request) = 0;
  virtual Result<aws::ec2::DescribeVolumesResponse> DescribeVolumes(const aws::ec2::DescribeVolumesRequest& request) = 0;
  virtual Result<aws::ec2::DescribeRegionsResponse> DescribeRegions(const aws::ec2::DescribeRegionsRequest& request) = 0;
};

}  // namespace tv
