/*
 * Runs the two RDS describe operations through one pipeline, pairing each encoder with its decoder
 * in invokeOperation. One call decodes one answer; the NextToken in it has to be put into a new
 * request to get further records.
 */
#include "aws/services/rds_client.h"

#include "aws/services/rds_codec.h"
#include "aws/services/service_call.h"

namespace tv::aws {

RdsApiClient::RdsApiClient(ClientConfig config) : pipeline_(rds::serviceInfo(), std::move(config)) {}

Result<rds::DescribeDBInstancesResponse> RdsApiClient::DescribeDBInstances(const rds::DescribeDBInstancesRequest& request) {
  return invokeOperation(pipeline_, rds::serviceInfo(), rds::encodeDescribeDBInstances(request), rds::decodeDescribeDBInstances);
}

Result<rds::DescribeDBClustersResponse> RdsApiClient::DescribeDBClusters(const rds::DescribeDBClustersRequest& request) {
  return invokeOperation(pipeline_, rds::serviceInfo(), rds::encodeDescribeDBClusters(request), rds::decodeDescribeDBClusters);
}

}  // namespace tv::aws
