#pragma once
// The CloudTrail client. Safe for concurrent use.

#include "aws/client/request_pipeline.h"
#include "aws/client_config.h"
#include "aws/model/cloudtrail.h"
#include "base/error.h"

namespace tv::aws {

class CloudTrailApiClient {
 public:
  explicit CloudTrailApiClient(ClientConfig config);

  Result<cloudtrail::DescribeTrailsResponse> DescribeTrails(const cloudtrail::DescribeTrailsRequest& request);

 private:
  RequestPipeline pipeline_;
};

}  // namespace tv::aws
