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

}  // namespace tv::aws::organizations
