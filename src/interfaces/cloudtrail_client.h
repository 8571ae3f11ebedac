/*
 * Abstract access to CloudTrail's trail descriptions, answered with a response or an error as a
 * value.
 */
#pragma once
#include "aws/model/cloudtrail.h"
#include "base/error.h"

namespace tv {

class CloudTrailClient {
 public:
  virtual ~CloudTrailClient() = default;
  virtual Result<aws::cloudtrail::DescribeTrailsResponse> DescribeTrails(
      const aws::cloudtrail::DescribeTrailsRequest& request) = 0;
};

}  // namespace tv
