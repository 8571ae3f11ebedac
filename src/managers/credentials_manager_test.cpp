/*
 * Runs the credentials manager against a mocked STS client and checks both the request it sends
 * and what it makes of the answer. The parameterised suite captures the request for several role
 * names, regions and partitions; the plain tests feed in complete, partial and failed answers.
 */
#include "managers/credentials_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mocks.h"

namespace tv {
namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SaveArg;
using testing::MockSTSClient;

const auto kExpiry = std::chrono::system_clock::time_point(std::chrono::seconds(1'900'000'000));

// A complete answer, with three distinct texts so that swapped fields would show; the failure
// cases take the expiry out of one.
aws::sts::AssumeRoleResponse memberAnswer() {
  aws::sts::Credentials creds;
  creds.AccessKeyId = "ASIAMEMBER";
  creds.SecretAccessKey = "member-secret";
  creds.SessionToken = "member-token";
  creds.Expiration = kExpiry;
  return aws::sts::AssumeRoleResponse{creds};
}

// One set of inputs with the ARN and session name they must give. The partition comes last and has
// a default, so rows for "aws" can leave it out.
struct RoleCase {
  std::string roleName;
  std::string accountId;
  std::string region;
  std::string roleArn;
  std::string sessionName;
  std::string partition = "aws";
};

class CredentialsRequestTest : public ::testing::TestWithParam<RoleCase> {};

TEST_P(CredentialsRequestTest, SendsExactlyRoleArnAndSessionName) {
  const RoleCase& c = GetParam();
  auto sts = std::make_shared<MockSTSClient>();
  aws::sts::AssumeRoleRequest sent;
  // SaveArg copies the request out before the answer is returned, so its fields can be checked
  // after the call.
  EXPECT_CALL(*sts, AssumeRole(_)).WillOnce(DoAll(SaveArg<0>(&sent), Return(memberAnswer())));

  auto creds = NewCredentialsManager(c.roleName, sts, c.partition)->CredentialsFor(c.accountId, c.region);

  ASSERT_TRUE(creds.has_value());
  EXPECT_EQ(sent.RoleArn, c.roleArn);
  EXPECT_EQ(sent.RoleSessionName, c.sessionName);
  // The optional fields must stay unset; a default added to the request for one of these four
  // would fail here.
  EXPECT_FALSE(sent.DurationSeconds.has_value());
  EXPECT_FALSE(sent.ExternalId.has_value());
  EXPECT_FALSE(sent.SerialNumber.has_value());
  EXPECT_FALSE(sent.TokenCode.has_value());
}

// An empty role name gives the default role, a name with a path goes in unchanged, and an empty
// region leaves the session name ending in a hyphen.
INSTANTIATE_TEST_SUITE_P(
    RoleNames, CredentialsRequestTest,
    ::testing::Values(
        RoleCase{"", "210987654321", "eu-west-1", "arn:aws:iam::210987654321:role/quilldune-tallyvane-role",
                 "qd-aws-scan-210987654321-eu-west-1"},
        RoleCase{"Scanner", "210987654321", "us-east-1", "arn:aws:iam::210987654321:role/Scanner",
                 "qd-aws-scan-210987654321-us-east-1"},
        RoleCase{"team/scanner", "210987654321", "", "arn:aws:iam::210987654321:role/team/scanner",
                 "qd-aws-scan-210987654321-"},
        // The ARN names the partition it is given; the session name keeps the scanned region.
        RoleCase{"", "210987654321", "cn-north-1", "arn:aws-cn:iam::210987654321:role/quilldune-tallyvane-role",
                 "qd-aws-scan-210987654321-cn-north-1", "aws-cn"},
        RoleCase{"Scanner", "210987654321", "us-gov-west-1", "arn:aws-us-gov:iam::210987654321:role/Scanner",
                 "qd-aws-scan-210987654321-us-gov-west-1", "aws-us-gov"}));

// The same account and region are asked for twice and must cost two requests, so a cache inside
// the manager would break the count.
TEST(CredentialsManagerTest, ReturnsTheRoleCredentialsAndAsksAnewForEveryRegion) {
  auto sts = std::make_shared<MockSTSClient>();
  EXPECT_CALL(*sts, AssumeRole(_)).Times(2).WillRepeatedly(Return(memberAnswer()));
  auto manager = NewCredentialsManager("", sts, "aws");

  auto first = manager->CredentialsFor("210987654321", "eu-west-1");
  auto second = manager->CredentialsFor("210987654321", "eu-west-1");

  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(first->AccessKeyId, "ASIAMEMBER");
  EXPECT_EQ(first->SecretAccessKey, "member-secret");
  EXPECT_EQ(first->SessionToken, "member-token");
  EXPECT_TRUE(first->CanExpire);
  EXPECT_EQ(first->Expires, kExpiry);
}

// With only the expiration set, the answer passes both checks and each text falls back to an empty
// string.
TEST(CredentialsManagerTest, MissingTextsBecomeEmpty) {
  auto sts = std::make_shared<MockSTSClient>();
  aws::sts::Credentials only;
  only.Expiration = kExpiry;
  EXPECT_CALL(*sts, AssumeRole(_)).WillOnce(Return(aws::sts::AssumeRoleResponse{only}));

  auto creds = NewCredentialsManager("", sts, "aws")->CredentialsFor("210987654321", "eu-west-1");

  ASSERT_TRUE(creds.has_value());
  // empty() holds although CanExpire and Expires are set, so neither counts towards it.
  EXPECT_TRUE(creds->empty());
  EXPECT_TRUE(creds->CanExpire);
}

// Covers the service's own error and the two answers that credentialsFromAssumeRole refuses; all
// three must carry the same prefix.
TEST(CredentialsManagerTest, FailuresAreWrappedAndKeepTheCause) {
  struct Case {
    const char* name;
    Result<aws::sts::AssumeRoleResponse> answer;
    std::string text;
  };
  aws::sts::AssumeRoleResponse noExpiry = memberAnswer();
  noExpiry.Credentials->Expiration.reset();
  std::vector<Case> cases = {
      {"service error",
       std::unexpected(Error("api error AccessDenied: not authorized", AwsErrorDetails{"AccessDenied", 403, "r"})),
       "failed to assume role: api error AccessDenied: not authorized"},
      {"no credentials record", aws::sts::AssumeRoleResponse{},
       "failed to assume role: the AssumeRole response carried no credentials"},
      {"no expiration", noExpiry, "failed to assume role: the AssumeRole response carried no expiration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sts = std::make_shared<MockSTSClient>();
    EXPECT_CALL(*sts, AssumeRole(_)).WillOnce(Return(c.answer));
    auto creds = NewCredentialsManager("", sts, "aws")->CredentialsFor("210987654321", "eu-west-1");
    ASSERT_FALSE(creds.has_value());
    EXPECT_EQ(creds.error().text(), c.text);
  }
}

// Checks the code and not the text: AccessDenied must still be readable after the prefix has been
// added.
TEST(CredentialsManagerTest, ServiceErrorCodeSurvivesTheWrapping) {
  auto sts = std::make_shared<MockSTSClient>();
  EXPECT_CALL(*sts, AssumeRole(_))
      .WillOnce(Return(std::unexpected(Error("api error AccessDenied: no", AwsErrorDetails{"AccessDenied", 403, "r"}))));
  auto creds = NewCredentialsManager("", sts, "aws")->CredentialsFor("210987654321", "eu-west-1");
  ASSERT_FALSE(creds.has_value());
  EXPECT_EQ(creds.error().awsCode(), "AccessDenied");
}

}  // namespace
}  // namespace tv
