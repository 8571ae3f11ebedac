#pragma once
#include <span>
#include <vector>

#include "aws/model/dynamodb.h"
#include "base/error.h"

namespace tv {

class DynamoDBClient {
 public:
  virtual ~DynamoDBClient() = default;
  virtual Result<aws::dynamodb::ListTablesResponse> ListTables(const aws::dynamodb::ListTablesRequest& request) = 0;
  virtual Result<aws::dynamodb::DescribeTableResponse> DescribeTable(const aws::dynamodb::DescribeTableRequest& request) = 0;
  // The answers in the order of the requests. This default asks one after another; the AWS client
  // has them all in flight at once.
  virtual std::vector<Result<aws::dynamodb::DescribeTableResponse>> DescribeTableBatch(
      std::span<const aws::dynamodb::DescribeTableRequest> requests) {
    std::vector<Result<aws::dynamodb::DescribeTableResponse>> answers;
    for (const auto& request : requests) answers.push_back(DescribeTable(request));
    return answers;
  }
};

}  // namespace tv
