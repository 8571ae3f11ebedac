#include "aws/services/organizations_codec.h"

#include "aws/protocol/json_protocol.h"
#include "aws/protocol/json_reader.h"

namespace tv::aws::organizations {

namespace {

constexpr std::string_view kTargetPrefix = "AWSOrganizationsV20161128";

Result<Account> decodeAccount(const json::Json& object) {
  Account account;
  TV_TRY_ASSIGN(account.Arn, json::optionalString(object, "Arn"));
  TV_TRY_ASSIGN(account.Email, json::optionalString(object, "Email"));
  TV_TRY_ASSIGN(account.Id, json::optionalString(object, "Id"));
  TV_TRY_ASSIGN(account.JoinedMethod, json::optionalString(object, "JoinedMethod"));
  TV_TRY_ASSIGN(account.JoinedTimestamp, json::optionalTimestamp(object, "JoinedTimestamp"));
  TV_TRY_ASSIGN(account.Name, json::optionalString(object, "Name"));
  TV_TRY_ASSIGN(account.State, json::optionalString(object, "State"));
  TV_TRY_ASSIGN(account.Status, json::optionalString(object, "Status"));
  return account;
}

}  // namespace

const ServiceInfo& serviceInfo() {
  static const ServiceInfo info{"Organizations", "organizations", "organizations", Protocol::AwsJson1_1};
  return info;
}

OperationRequest encodeListAccounts(const ListAccountsRequest& request) {
  JsonInput input = emptyJsonInput();
  if (request.NextToken) input["NextToken"] = *request.NextToken;
  return makeJsonRequest(Protocol::AwsJson1_1, kTargetPrefix, "ListAccounts", input);
}

Result<ListAccountsResponse> decodeListAccounts(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  ListAccountsResponse out;
  TV_TRY_ASSIGN(out.Accounts, json::objectList(body, "Accounts", decodeAccount));
  TV_TRY_ASSIGN(out.NextToken, json::optionalString(body, "NextToken"));
  return out;
}

OperationRequest encodeDescribeAccount(const DescribeAccountRequest& request) {
  JsonInput input = emptyJsonInput();
  input["AccountId"] = request.AccountId;
  return makeJsonRequest(Protocol::AwsJson1_1, kTargetPrefix, "DescribeAccount", input);
}

Result<DescribeAccountResponse> decodeDescribeAccount(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  DescribeAccountResponse out;
  TV_TRY_ASSIGN(const json::Json* account, json::optionalObject(body, "Account"));
  if (account) {
    TV_TRY_ASSIGN(out.Account, decodeAccount(*account));
  }
  return out;
}

}  // namespace tv::aws::organizations
