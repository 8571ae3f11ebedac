/*
 * Maps table listings and descriptions to awsJson1_0 and back. DynamoDB pages by table name, so
 * the model's general NextToken is translated in both directions. A description must contain a
 * Table object, from which the table size and the sizes of its global secondary indexes are taken.
 */
#include "aws/services/dynamodb_codec.h"

#include "aws/protocol/json_protocol.h"
#include "aws/protocol/json_reader.h"

namespace tv::aws::dynamodb {

namespace {

constexpr std::string_view kDynamoDbTargetPrefix = "DynamoDB_20120810";

}  // namespace

const ServiceInfo& serviceInfo() {
  static const ServiceInfo info{"DynamoDB", "dynamodb", "dynamodb", Protocol::AwsJson1_0};
  return info;
}

OperationRequest encodeListTables(const ListTablesRequest& request) {
  JsonInput input = emptyJsonInput();
  // The token is the last table name of the previous page: if that page ended at "orders",
  // "orders" is sent here and the listing resumes after it.
  if (request.NextToken) input["ExclusiveStartTableName"] = *request.NextToken;
  if (request.Limit) input["Limit"] = *request.Limit;
  return makeJsonRequest(Protocol::AwsJson1_0, kDynamoDbTargetPrefix, "ListTables", input);
}

Result<ListTablesResponse> decodeListTables(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  ListTablesResponse out;
  TV_TRY_ASSIGN(out.TableNames, json::stringList(body, "TableNames"));
  // The other half of the paging translation; this value goes back unchanged in the next request.
  TV_TRY_ASSIGN(out.NextToken, json::optionalString(body, "LastEvaluatedTableName"));
  return out;
}

OperationRequest encodeDescribeTable(const DescribeTableRequest& request) {
  JsonInput input = emptyJsonInput();
  input["TableName"] = request.TableName;
  return makeJsonRequest(Protocol::AwsJson1_0, kDynamoDbTargetPrefix, "DescribeTable", input);
}

Result<DescribeTableResponse> decodeDescribeTable(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  TV_TRY_ASSIGN(const json::Json* table, json::optionalObject(body, "Table"));
  // Without this check the dereferences below would go through a null pointer.
  if (table == nullptr) return fail("the answer has no Table");
  DescribeTableResponse out;
  TV_TRY_ASSIGN(out.TableSizeBytes, json::optionalInt64(*table, "TableSizeBytes"));
  // Sizes are optional per index, which lets an unknown size be told apart from zero.
  TV_TRY_ASSIGN(out.GlobalSecondaryIndexSizes,
                json::objectList(*table, "GlobalSecondaryIndexes",
                                 [](const json::Json& index) -> Result<std::optional<std::int64_t>> {
                                   return json::optionalInt64(index, "IndexSizeBytes");
                                 }));
  return out;
}

}  // namespace tv::aws::dynamodb
