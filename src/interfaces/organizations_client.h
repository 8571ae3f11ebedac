/*
 * Declares the AWS Organizations reads as pure virtual calls: one account, the flat account list,
 * and the tree. A walk of the tree starts with the root's id as the first parent.
 */
#pragma once
#include "aws/model/organizations.h"
#include "base/error.h"

namespace tv {

class OrganizationsClient {
 public:
  virtual ~OrganizationsClient() = default;
  virtual Result<aws::organizations::DescribeAccountResponse> DescribeAccount(
      const aws::organizations::DescribeAccountRequest& request) = 0;
  virtual Result<aws::organizations::ListAccountsResponse> ListAccounts(
      const aws::organizations::ListAccountsRequest& request) = 0;
  // The organization's tree: its root, and the OUs and the accounts directly under a parent.
  virtual Result<aws::organizations::ListRootsResponse> ListRoots(const aws::organizations::ListRootsRequest& request) = 0;
  // The OU ids in the answer are valid parents themselves, so a full walk repeats this call level
  // by level.
  virtual Result<aws::organizations::ListOrganizationalUnitsForParentResponse> ListOrganizationalUnitsForParent(
      const aws::organizations::ListOrganizationalUnitsForParentRequest& request) = 0;
  virtual Result<aws::organizations::ListAccountsForParentResponse> ListAccountsForParent(
      const aws::organizations::ListAccountsForParentRequest& request) = 0;
};

}  // namespace tv
