#pragma once
// Organizations (awsJson1_1): the wire form of the account listing and description and of the
// tree's listings (roots, and the OUs and accounts under a parent).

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

OperationRequest encodeListRoots(const ListRootsRequest& request);
Result<ListRootsResponse> decodeListRoots(const HttpResponse& response);

OperationRequest encodeListOrganizationalUnitsForParent(const ListOrganizationalUnitsForParentRequest& request);
Result<ListOrganizationalUnitsForParentResponse> decodeListOrganizationalUnitsForParent(const HttpResponse& response);

OperationRequest encodeListAccountsForParent(const ListAccountsForParentRequest& request);
Result<ListAccountsForParentResponse> decodeListAccountsForParent(const HttpResponse& response);

}  // namespace tv::aws::organizations
