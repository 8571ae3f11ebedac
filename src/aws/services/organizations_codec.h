#pragma once
// Organizations (awsJson1_1): the wire form of ListAccounts and DescribeAccount.

#include "aws/operation.h"
#include "aws/http/http_client.h"
#include "aws/model/organizations.h"
#include "base/error.h"

namespace tv::aws::organizations {

const ServiceInfo& serviceInfo();

OperationRequest encodeListAccounts(const ListAccountsRequest& request);
Result<ListAccountsResponse> decodeListAccounts(const HttpResponse& response);

OperationRequest encodeDescribeAccount(const DescribeAccountRequest& request);
Result<DescribeAccountResponse> decodeDescribeAccount(const HttpResponse& response);

}  // namespace tv::aws::organizations
