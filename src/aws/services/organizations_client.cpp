/*
 * Sends Organizations operations through the client's one pipeline. Each method encodes its
 * request, passes it to invokeOperation along with the decoder for the same operation, and returns
 * what comes back. A failure in the pipeline is returned unchanged, while a failure in the decoder
 * is first wrapped with the service and operation names. The listings decode a single answer, so a
 * caller who wants the next page calls again with the returned token.
 */
#include "aws/services/organizations_client.h"

#include "aws/services/organizations_codec.h"
#include "aws/services/service_call.h"

namespace tv::aws {

// The service description is created on the first serviceInfo() call, so a client can be built
// without regard to static initialisation order.
OrganizationsApiClient::OrganizationsApiClient(ClientConfig config)
    : pipeline_(organizations::serviceInfo(), std::move(config)) {}

Result<organizations::ListAccountsResponse> OrganizationsApiClient::ListAccounts(
    const organizations::ListAccountsRequest& request) {
  return invokeOperation(pipeline_, organizations::serviceInfo(), organizations::encodeListAccounts(request),
                         organizations::decodeListAccounts);
}

Result<organizations::DescribeAccountResponse> OrganizationsApiClient::DescribeAccount(
    const organizations::DescribeAccountRequest& request) {
  return invokeOperation(pipeline_, organizations::serviceInfo(), organizations::encodeDescribeAccount(request),
                         organizations::decodeDescribeAccount);
}

Result<organizations::ListRootsResponse> OrganizationsApiClient::ListRoots(const organizations::ListRootsRequest& request) {
  return invokeOperation(pipeline_, organizations::serviceInfo(), organizations::encodeListRoots(request),
                         organizations::decodeListRoots);
}

Result<organizations::ListOrganizationalUnitsForParentResponse> OrganizationsApiClient::ListOrganizationalUnitsForParent(
    const organizations::ListOrganizationalUnitsForParentRequest& request) {
  return invokeOperation(pipeline_, organizations::serviceInfo(),
                         organizations::encodeListOrganizationalUnitsForParent(request),
                         organizations::decodeListOrganizationalUnitsForParent);
}

Result<organizations::ListAccountsForParentResponse> OrganizationsApiClient::ListAccountsForParent(
    const organizations::ListAccountsForParentRequest& request) {
  return invokeOperation(pipeline_, organizations::serviceInfo(), organizations::encodeListAccountsForParent(request),
                         organizations::decodeListAccountsForParent);
}

}  // namespace tv::aws
