#pragma once
// The DynamoDB client: the table listing and descriptions the capacity gauges read. Safe for concurrent use.

#include "aws/client/request_pipeline.h"
#include "aws/client_config.h"
#include "aws/model/dynamodb.h"
#include "base/error.h"

namespace tv::aws {

class DynamoDbApiClient {
 public:
  explicit DynamoDbApiClient(ClientConfig config);

  Result<dynamodb::ListTablesResponse> ListTables(const dynamodb::ListTablesRequest& request);
  Result<dynamodb::DescribeTableResponse> DescribeTable(const dynamodb::DescribeTableRequest& request);

 private:
  RequestPipeline pipeline_;
};

}  // namespace tv::aws
