#pragma once
// The DynamoDB client: the table listing and descriptions the capacity gauges read. Safe for concurrent use.

#include <span>
#include <vector>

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
  // Every request in flight at once; the answers in their order.
  std::vector<Result<dynamodb::DescribeTableResponse>> DescribeTableBatch(
      std::span<const dynamodb::DescribeTableRequest> requests);

 private:
  RequestPipeline pipeline_;
};

}  // namespace tv::aws
