/*
 * Provides table listing and table descriptions over one pipeline, singly or as a batch. The
 * single calls encode before handing over, whereas the batch passes the raw requests with both
 * codec functions.
 */
#include "aws/services/dynamodb_client.h"

#include "aws/services/dynamodb_codec.h"
#include "aws/services/service_call.h"

namespace tv::aws {

DynamoDbApiClient::DynamoDbApiClient(ClientConfig config) : pipeline_(dynamodb::serviceInfo(), std::move(config)) {}

Result<dynamodb::ListTablesResponse> DynamoDbApiClient::ListTables(const dynamodb::ListTablesRequest& request) {
  return invokeOperation(pipeline_, dynamodb::serviceInfo(), dynamodb::encodeListTables(request), dynamodb::decodeListTables);
}

Result<dynamodb::DescribeTableResponse> DynamoDbApiClient::DescribeTable(const dynamodb::DescribeTableRequest& request) {
  return invokeOperation(pipeline_, dynamodb::serviceInfo(), dynamodb::encodeDescribeTable(request), dynamodb::decodeDescribeTable);
}

std::vector<Result<dynamodb::DescribeTableResponse>> DynamoDbApiClient::DescribeTableBatch(
    std::span<const dynamodb::DescribeTableRequest> requests) {
  // Each table has its own Result, so a failure can be reported for one entry without discarding
  // the others.
  return invokeOperations(pipeline_, dynamodb::serviceInfo(), requests, dynamodb::encodeDescribeTable,
                          dynamodb::decodeDescribeTable);
}

}  // namespace tv::aws
