/*
 * Turns typed Organizations requests into awsJson calls and JSON answers back into typed
 * responses. The encoders fill a JSON object and hand it to makeJsonRequest with the shared target
 * prefix and the operation name. The decoders parse the body first, then read the records through
 * the per-record helpers and, for listings, the page token. The first read that fails ends the
 * decoder with its error, so no half-filled response is returned.
 */
#include "aws/services/organizations_codec.h"

#include "aws/protocol/json_protocol.h"
#include "aws/protocol/json_reader.h"

namespace tv::aws::organizations {

namespace {

// The awsJson protocol names the operation in the X-Amz-Target header as prefix, dot and
// operation, for instance AWSOrganizationsV20161128.ListAccounts, so this must match the service's
// own name exactly.
constexpr std::string_view kTargetPrefix = "AWSOrganizationsV20161128";

// Shared by both account listings and DescribeAccount, so a field added here appears in all three.
// Fields are read as optional, but one that fails to read fails the account.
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

Result<Root> decodeRoot(const json::Json& object) {
  Root root;
  TV_TRY_ASSIGN(root.Arn, json::optionalString(object, "Arn"));
  TV_TRY_ASSIGN(root.Id, json::optionalString(object, "Id"));
  TV_TRY_ASSIGN(root.Name, json::optionalString(object, "Name"));
  return root;
}

Result<OrganizationalUnit> decodeOrganizationalUnit(const json::Json& object) {
  OrganizationalUnit unit;
  TV_TRY_ASSIGN(unit.Arn, json::optionalString(object, "Arn"));
  TV_TRY_ASSIGN(unit.Id, json::optionalString(object, "Id"));
  TV_TRY_ASSIGN(unit.Name, json::optionalString(object, "Name"));
  return unit;
}

// The input of a listing under one parent.
template <typename Request>
JsonInput parentListingInput(const Request& request) {
  // Optional members are written only when set, so an unset one is absent from the JSON instead of
  // being null. A request with MaxResults 20 and no token gives an object with just ParentId and
  // MaxResults.
  JsonInput input = emptyJsonInput();
  input["ParentId"] = request.ParentId;
  if (request.NextToken) input["NextToken"] = *request.NextToken;
  if (request.MaxResults) input["MaxResults"] = *request.MaxResults;
  return input;
}

}  // namespace

const ServiceInfo& serviceInfo() {
  // A function-local static is initialised once, even when several threads make the first call
  // together, and callers can keep the reference.
  static const ServiceInfo info{"Organizations", "organizations", "organizations", Protocol::AwsJson1_1};
  return info;
}

OperationRequest encodeListAccounts(const ListAccountsRequest& request) {
  JsonInput input = emptyJsonInput();
  // Tests whether a token is present, not whether it has text: a token that is set but empty is
  // still sent.
  if (request.NextToken) input["NextToken"] = *request.NextToken;
  return makeJsonRequest(Protocol::AwsJson1_1, kTargetPrefix, "ListAccounts", input);
}

Result<ListAccountsResponse> decodeListAccounts(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  ListAccountsResponse out;
  TV_TRY_ASSIGN(out.Accounts, json::objectList(body, "Accounts", decodeAccount));
  // The caller copies this token into the next ListAccountsRequest to continue the listing.
  TV_TRY_ASSIGN(out.NextToken, json::optionalString(body, "NextToken"));
  return out;
}

OperationRequest encodeDescribeAccount(const DescribeAccountRequest& request) {
  JsonInput input = emptyJsonInput();
  // Written unconditionally, since the operation has no meaning without an account; the value is
  // not checked here.
  input["AccountId"] = request.AccountId;
  return makeJsonRequest(Protocol::AwsJson1_1, kTargetPrefix, "DescribeAccount", input);
}

Result<DescribeAccountResponse> decodeDescribeAccount(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  DescribeAccountResponse out;
  TV_TRY_ASSIGN(const json::Json* account, json::optionalObject(body, "Account"));
  // An answer without an Account object is not an error: out.Account keeps its default and the
  // call succeeds.
  if (account) {
    TV_TRY_ASSIGN(out.Account, decodeAccount(*account));
  }
  return out;
}

OperationRequest encodeListRoots(const ListRootsRequest& request) {
  JsonInput input = emptyJsonInput();
  if (request.NextToken) input["NextToken"] = *request.NextToken;
  return makeJsonRequest(Protocol::AwsJson1_1, kTargetPrefix, "ListRoots", input);
}

Result<ListRootsResponse> decodeListRoots(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  ListRootsResponse out;
  TV_TRY_ASSIGN(out.Roots, json::objectList(body, "Roots", decodeRoot));
  TV_TRY_ASSIGN(out.NextToken, json::optionalString(body, "NextToken"));
  return out;
}

OperationRequest encodeListOrganizationalUnitsForParent(const ListOrganizationalUnitsForParentRequest& request) {
  // The template helper relies on this request type and the one for accounts having the same
  // ParentId, NextToken and MaxResults members.
  return makeJsonRequest(Protocol::AwsJson1_1, kTargetPrefix, "ListOrganizationalUnitsForParent",
                         parentListingInput(request));
}

Result<ListOrganizationalUnitsForParentResponse> decodeListOrganizationalUnitsForParent(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  ListOrganizationalUnitsForParentResponse out;
  TV_TRY_ASSIGN(out.OrganizationalUnits, json::objectList(body, "OrganizationalUnits", decodeOrganizationalUnit));
  TV_TRY_ASSIGN(out.NextToken, json::optionalString(body, "NextToken"));
  return out;
}

OperationRequest encodeListAccountsForParent(const ListAccountsForParentRequest& request) {
  return makeJsonRequest(Protocol::AwsJson1_1, kTargetPrefix, "ListAccountsForParent", parentListingInput(request));
}

Result<ListAccountsForParentResponse> decodeListAccountsForParent(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  ListAccountsForParentResponse out;
  // Uses the same record decoder as ListAccounts, so an account looks the same whichever listing
  // found it.
  TV_TRY_ASSIGN(out.Accounts, json::objectList(body, "Accounts", decodeAccount));
  TV_TRY_ASSIGN(out.NextToken, json::optionalString(body, "NextToken"));
  return out;
}

}  // namespace tv::aws::organizations
