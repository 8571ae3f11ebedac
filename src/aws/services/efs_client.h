#pragma once
// The EFS client: the file system descriptions the capacity gauges read. Safe for concurrent use.

#include "aws/client/request_pipeline.h"
#include "aws/client_config.h"
#include "aws/model/efs.h"
#include "base/error.h"

namespace tv::aws {

class EfsApiClient {
 public:
  explicit EfsApiClient(ClientConfig config);

  Result<efs::DescribeFileSystemsResponse> DescribeFileSystems(const efs::DescribeFileSystemsRequest& request);

 private:
  RequestPipeline pipeline_;
};

}  // namespace tv::aws
