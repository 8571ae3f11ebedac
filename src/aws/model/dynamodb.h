#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tv::aws::dynamodb {

// NextToken is the wire's ExclusiveStartTableName in requests and LastEvaluatedTableName in answers.
struct ListTablesRequest {
  std::optional<std::int32_t> Limit;  // 1 to 100
  std::optional<std::string> NextToken;
};

struct ListTablesResponse {
  std::vector<std::string> TableNames;
  std::optional<std::string> NextToken;
};

struct DescribeTableRequest {
  std::string TableName;
};

struct DescribeTableResponse {
  std::optional<std::int64_t> TableSizeBytes;
  std::vector<std::optional<std::int64_t>> GlobalSecondaryIndexSizes;  // IndexSizeBytes of each
};

}  // namespace tv::aws::dynamodb
