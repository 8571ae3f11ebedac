#pragma once
// DynamoDB (awsJson1_0): the wire form of ListTables and DescribeTable.

#include "aws/operation.h"
#include "aws/http/http_client.h"
#include "aws/model/dynamodb.h"
#include "base/error.h"

namespace tv::aws::dynamodb {

const ServiceInfo& serviceInfo();

OperationRequest encodeListTables(const ListTablesRequest& request);
Result<ListTablesResponse> decodeListTables(const HttpResponse& response);

OperationRequest encodeDescribeTable(const DescribeTableRequest& request);
Result<DescribeTableResponse> decodeDescribeTable(const HttpResponse& response);

}  // namespace tv::aws::dynamodb
