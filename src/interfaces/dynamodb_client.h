#pragma once
#include "aws/model/dynamodb.h"
#include "base/error.h"

namespace tv {

class DynamoDBClient {
 public:
  virtual ~DynamoDBClient() = default;
  virtual Result<aws::dynamodb::ListTablesResponse> ListTables(const aws::dynamodb::ListTablesRequest& request) = 0;
  virtual Result<aws::dynamodb::DescribeTableResponse> DescribeTable(const aws::dynamodb::DescribeTableRequest& request) = 0;
};

}  // namespace tv
