#pragma once
// The RDS client: the instance and cluster descriptions the capacity gauges read. Safe for concurrent use.

#include "aws/client/request_pipeline.h"
#include "aws/client_config.h"
#include "aws/model/rds.h"
#include "base/error.h"

namespace tv::aws {

class RdsApiClient {
 public:
  explicit RdsApiClient(ClientConfig config);

  Result<rds::DescribeDBInstancesResponse> DescribeDBInstances(const rds::DescribeDBInstancesRequest& request);
  Result<rds::DescribeDBClustersResponse> DescribeDBClusters(const rds::DescribeDBClustersRequest& request);

 private:
  RequestPipeline pipeline_;
};

}  // namespace tv::aws
