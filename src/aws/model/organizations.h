#pragma once
#include <optional>
#include <string>
#include <vector>

#include "aws/model/common.h"

namespace tv::aws::organizations {

struct Account {
  std::optional<std::string> Arn;
  std::optional<std::string> Email;
  std::optional<std::string> Id;
  std::optional<std::string> JoinedMethod;
  std::optional<Timestamp> JoinedTimestamp;
  std::optional<std::string> Name;
  std::optional<std::string> State;   // PENDING_ACTIVATION, ACTIVE, SUSPENDED, PENDING_CLOSURE, CLOSED
  std::optional<std::string> Status;  // retired by Organizations; answered only by older endpoints

  bool operator==(const Account&) const = default;
};

struct ListAccountsRequest {
  std::optional<std::string> NextToken;
};

struct ListAccountsResponse {
  std::vector<Account> Accounts;
  std::optional<std::string> NextToken;
};

struct DescribeAccountRequest {
  std::string AccountId;
};

struct DescribeAccountResponse {
  std::optional<organizations::Account> Account;
};

// The root of the organization's tree (an organization has one).
struct Root {
  std::optional<std::string> Arn;
  std::optional<std::string> Id;  // r-...
  std::optional<std::string> Name;

  bool operator==(const Root&) const = default;
};

struct OrganizationalUnit {
  std::optional<std::string> Arn;
  std::optional<std::string> Id;  // ou-...
  std::optional<std::string> Name;

  bool operator==(const OrganizationalUnit&) const = default;
};

struct ListRootsRequest {
  std::optional<std::string> NextToken;
};

struct ListRootsResponse {
  std::vector<Root> Roots;
  std::optional<std::string> NextToken;
};

// The OUs directly under a root or an OU; MaxResults is 1 to 20.
struct ListOrganizationalUnitsForParentRequest {
  std::string ParentId;
  std::optional<std::string> NextToken;
  std::optional<int> MaxResults;
};

struct ListOrganizationalUnitsForParentResponse {
  std::vector<OrganizationalUnit> OrganizationalUnits;
  std::optional<std::string> NextToken;
};

// The accounts directly under a root or an OU; MaxResults is 1 to 20.
struct ListAccountsForParentRequest {
  std::string ParentId;
  std::optional<std::string> NextToken;
  std::optional<int> MaxResults;
};

struct ListAccountsForParentResponse {
  std::vector<Account> Accounts;
  std::optional<std::string> NextToken;
};

}  // namespace tv::aws::organizations
