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
};

}  // namespace tv
