#pragma once
// RDS (awsQuery): the wire form of DescribeDBInstances and DescribeDBClusters. Answers list their
// records as <DBInstances><DBInstance>... and <DBClusters><DBCluster>..., the page token as Marker.

#include "aws/operation.h"
#include "aws/http/http_client.h"
#include "aws/model/rds.h"
#include "base/error.h"

namespace tv::aws::rds {

const ServiceInfo& serviceInfo();

OperationRequest encodeDescribeDBInstances(const DescribeDBInstancesRequest& request);
Result<DescribeDBInstancesResponse> decodeDescribeDBInstances(const HttpResponse& response);

OperationRequest encodeDescribeDBClusters(const DescribeDBClustersRequest& request);
Result<DescribeDBClustersResponse> decodeDescribeDBClusters(const HttpResponse& response);

}  // namespace tv::aws::rds
