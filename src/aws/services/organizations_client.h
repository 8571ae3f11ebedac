/*
 * Declares a client that holds one RequestPipeline, built from the config, and shares it among its
 * calls. Each method returns a Result, so a failure to send or decode reaches the caller as an
 * error value in place of a response.
 */
#pragma once
// The Organizations client. Safe for concurrent use.

#include "aws/client/request_pipeline.h"
#include "aws/client_config.h"
#include "aws/model/organizations.h"
#include "base/error.h"

namespace tv::aws {

class OrganizationsApiClient {
 public:
  explicit OrganizationsApiClient(ClientConfig config);

  Result<organizations::ListAccountsResponse> ListAccounts(const organizations::ListAccountsRequest& request);
  Result<organizations::DescribeAccountResponse> DescribeAccount(const organizations::DescribeAccountRequest& request);
  Result<organizations::ListRootsResponse> ListRoots(const organizations::ListRootsRequest& request);
  Result<organizations::ListOrganizationalUnitsForParentResponse> ListOrganizationalUnitsForParent(
      const organizations::ListOrganizationalUnitsForParentRequest& request);
  Result<organizations::ListAccountsForParentResponse> ListAccountsForParent(
      const organizations::ListAccountsForParentRequest& request);

 private:
  // Goes to invokeOperation by non-const reference, which is why the methods are not const.
  RequestPipeline pipeline_;
};

}  // namespace tv::aws
