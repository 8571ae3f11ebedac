/*
 * Drives the account lister against a scripted Organizations client and looks at three things: the
 * requests it sent, the result it returned and the records it logged. ScriptedListing holds the
 * answers for one listing and fails the test when the number of requests differs from the number
 * of answers. The tests cover paging in order, an empty token, a token that comes back, and
 * failures on a later page. In each failing case the caller must get an error and no accounts,
 * while the log depends on the error code.
 */
#include "scanner/org_detector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mocks.h"

namespace tv {
namespace {

using ::testing::_;
using ::testing::Invoke;
using testing::MockOrganizationsClient;
using testing::RecordingLogger;
namespace org = aws::organizations;

// The name is built from a.Id because the parameter has been moved from by then.
OrgAccount account(std::string id, std::string status = "ACTIVE") {
  OrgAccount a;
  a.Id = std::move(id);
  a.Status = std::move(status);
  a.Name = "name-" + *a.Id;
  return a;
}

org::ListAccountsResponse page(std::vector<OrgAccount> accounts, std::optional<std::string> next) {
  return org::ListAccountsResponse{std::move(accounts), std::move(next)};
}

// Answers ListAccounts from a script, one answer per request, and keeps every request.
struct ScriptedListing {
  std::shared_ptr<MockOrganizationsClient> client = std::make_shared<MockOrganizationsClient>();
  std::vector<org::ListAccountsRequest> requests;

  // The expected count is read before the answers are moved into the action. The action captures
  // this, so a ScriptedListing must stay in place while its client is used.
  explicit ScriptedListing(std::vector<Result<org::ListAccountsResponse>> answers) {
    EXPECT_CALL(*client, ListAccounts(_))
        .Times(static_cast<int>(answers.size()))
        .WillRepeatedly(Invoke([this, answers = std::move(answers)](const org::ListAccountsRequest& request) {
          requests.push_back(request);
          // The request was stored just before, so the first request takes answer 0.
          return answers.at(requests.size() - 1);
        }));
    EXPECT_CALL(*client, DescribeAccount(_)).Times(0);
  }
};

// The full record SuggestPermissions() logs: the given first sentence, then the fixed permission
// text.
std::string permissionRecord(const std::string& first) {
  return first +
         "\n\nTo scan an organization, the provided credentials must have the following permissions:\n"
         "  - organizations:ListAccounts\n";
}

// The middle page has no accounts but does have a token, so the listing must go on to the third
// page instead of stopping at the empty one.
TEST(OrgDetectorTest, FollowsEveryPageInOrder) {
  ScriptedListing listing({page({account("111111111111"), account("222222222222", "SUSPENDED")}, "t1"),
                           page({}, "t2"), page({account("333333333333")}, std::nullopt)});
  auto logger = std::make_shared<RecordingLogger>();

  auto accounts = NewOrgDetector(listing.client, logger)->ListAccounts();

  ASSERT_EQ(listing.requests.size(), 3u);
  // The first request carries no token; each later one carries the token of the response before
  // it.
  EXPECT_EQ(listing.requests[0].NextToken, std::nullopt);
  EXPECT_EQ(listing.requests[1].NextToken, "t1");
  EXPECT_EQ(listing.requests[2].NextToken, "t2");
  ASSERT_TRUE(accounts.has_value());
  EXPECT_EQ(*accounts, (std::vector<OrgAccount>{account("111111111111"), account("222222222222", "SUSPENDED"),
                                                account("333333333333")}));
  EXPECT_TRUE(logger->records.empty());
}

TEST(OrgDetectorTest, PresentButEmptyTokenAsksForOneMorePage) {
  ScriptedListing listing({page({account("111111111111")}, ""), page({account("222222222222")}, std::nullopt)});
  auto logger = std::make_shared<RecordingLogger>();

  auto accounts = NewOrgDetector(listing.client, logger)->ListAccounts();

  ASSERT_EQ(listing.requests.size(), 2u);
  // The empty token must be sent as present, which differs from sending none.
  EXPECT_EQ(listing.requests[1].NextToken, std::optional<std::string>(""));
  ASSERT_TRUE(accounts.has_value());
  EXPECT_EQ(accounts->size(), 2u);
}

// The token just sent, or an earlier one (A, B, A), ends the listing like any other failure.
TEST(OrgDetectorTest, TokenThatComesBackEndsTheListingAsAFailure) {
  // In the first run the second answer repeats the empty token; in the second run the third answer
  // brings back "a" after "b". The listing must stop there, as a further request would exceed the
  // script.
  const std::vector<std::vector<std::optional<std::string>>> tokenRuns = {{"", ""}, {"a", "b", "a"}};
  for (const auto& tokens : tokenRuns) {
    std::vector<Result<org::ListAccountsResponse>> answers;
    for (const auto& token : tokens) answers.emplace_back(page({account("111111111111")}, token));
    ScriptedListing listing(std::move(answers));
    auto logger = std::make_shared<RecordingLogger>();

    auto accounts = NewOrgDetector(listing.client, logger)->ListAccounts();

    ASSERT_FALSE(accounts.has_value());
    EXPECT_THAT(accounts.error().text(), ::testing::HasSubstr("returned a page token it had returned before"));
    ASSERT_EQ(logger->records.size(), 1u);
    // A repeated token is neither of the two codes told apart, so the general sentence is logged.
    EXPECT_EQ(logger->records[0][0],
              permissionRecord("Unable to determine whether the given account belongs to an organization."));
  }
}

// One failure, with the record it must leave in the run log.
struct FailureCase {
  const char* name;
  Error error;
  std::optional<std::string> record;  // none: nothing is logged
};

TEST(OrgDetectorTest, FailureOnALaterPageDropsEverythingAndIsClassifiedByCode) {
  const std::string accessDenied = permissionRecord("Unable to list accounts in the organization.");
  const std::string undetermined =
      permissionRecord("Unable to determine whether the given account belongs to an organization.");
  // The code goes into both the text and the details, so an error built this way reads like a
  // service error and can be told apart by code.
  auto aws = [](const char* code) { return Error(std::string("api error ") + code, AwsErrorDetails{code, 400, "r"}); };
  // The codes are compared whole apart from letter case: "AccessDenied" without its ending counts
  // as undetermined, while a wrapped error still yields its inner code. An account outside an
  // organization is an expected outcome and logs nothing.
  std::vector<FailureCase> cases = {
      {"not in an organization", aws("AWSOrganizationsNotInUseException"), std::nullopt},
      {"not in an organization, other case", aws("awsorganizationsNOTINUSEexception"), std::nullopt},
      {"access denied", aws("AccessDeniedException"), accessDenied},
      {"access denied, other case", aws("accessdeniedexception"), accessDenied},
      {"access denied under a wrapper", Error::wrap(aws("AccessDeniedException"), "operation error"), accessDenied},
      {"a similar but different code", aws("AccessDenied"), undetermined},
      {"throttled", aws("TooManyRequestsException"), undetermined},
      {"no code at all", Error("dial tcp: connection refused"), undetermined},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The first page succeeds and the second fails, so a lister that kept partial results would
    // return one account here.
    ScriptedListing listing({page({account("111111111111")}, "t1"), std::unexpected(c.error)});
    auto logger = std::make_shared<RecordingLogger>();

    auto accounts = NewOrgDetector(listing.client, logger)->ListAccounts();

    // The caller gets the cause, whether or not it is one that the run log tells of.
    ASSERT_FALSE(accounts.has_value());
    // The text must match in full: the listing adds nothing to the cause, even for the error that
    // was already wrapped.
    EXPECT_EQ(accounts.error().text(), c.error.text());
    if (c.record) {
      ASSERT_EQ(logger->records.size(), 1u);
      // The whole record is compared, so it must consist of this one string.
      EXPECT_EQ(logger->records[0], std::vector<std::string>{*c.record});
    } else {
      EXPECT_TRUE(logger->records.empty());
    }
  }
}

}  // namespace
}  // namespace tv
