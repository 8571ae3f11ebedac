/*
 * Declares the RDS reads for instances and clusters; an Aurora cluster's members show up in the
 * first, the cluster in the second.
 */
#pragma once
#include "aws/model/rds.h"
#include "base/error.h"

namespace tv {

class RDSClient {
 public:
  virtual ~RDSClient() = default;
  virtual Result<aws::rds::DescribeDBInstancesResponse> DescribeDBInstances(const aws::rds::DescribeDBInstancesRequest& request) = 0;
  virtual Result<aws::rds::DescribeDBClustersResponse> DescribeDBClusters(const aws::rds::DescribeDBClustersRequest& request) = 0;
};

}  // namespace tv
