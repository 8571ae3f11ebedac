/*
 * Drives the switch and the role's renewal through a ClientConfig, with a hand-driven clock and a
 * mocked STS client in place of the network. The fixture installs the wrapper over a fixed key
 * source, and the key id that comes out of config.credentials tells which source answered. The
 * role is adopted with switchTo and makeRenewingRoleProvider directly, because adoptStartUpRole
 * builds its own STS client and leaves no place for the mock.
 */
#include "app/base_identity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mocks.h"

namespace tv {
namespace {

using namespace std::chrono_literals;
using ::testing::_;
using ::testing::AllOf;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Return;
using testing::MockSTSClient;

class ManualClock final : public Clock {
 public:
  TimePoint now() const override { return now_; }
  // Sleeping moves the clock instead of blocking; now_ is mutable because this override is const.
  void sleepFor(std::chrono::milliseconds duration) const override { now_ += duration; }
  void advance(std::chrono::seconds by) { now_ += by; }

 private:
  mutable TimePoint now_ = TimePoint{} + std::chrono::hours(24 * 365 * 50);
};

class KeysProvider final : public aws::CredentialsProvider {
 public:
  explicit KeysProvider(std::string keyId) : keyId_(std::move(keyId)) {}
  Result<Credentials> resolve() override {
    Credentials credentials;
    credentials.AccessKeyId = keyId_;
    credentials.SecretAccessKey = "s";
    return credentials;
  }

 private:
  std::string keyId_;
};

aws::sts::AssumeRoleResponse answer(std::string keyId, Clock::TimePoint expires) {
  return aws::sts::AssumeRoleResponse{.Credentials = aws::sts::Credentials{
                                          .AccessKeyId = std::move(keyId),
                                          .SecretAccessKey = "role-secret-value",
                                          .SessionToken = "token",
                                          .Expiration = expires,
                                      }};
}

class BaseIdentityTest : public ::testing::Test {
 protected:
  BaseIdentityTest() {
    config.credentials = std::make_shared<KeysProvider>("AKIDORIGINAL");
    identity = installBaseIdentity(config);
    request.RoleArn = "arn:aws:iam::111122223333:role/start-up";
    request.RoleSessionName = "qd-aws-scan--";
  }

  // The first credentials expire one hour after this call, so the minutes that the tests advance
  // count from here.
  void switchToRole() {
    Credentials assumed{.AccessKeyId = "ASIAFIRST",
                        .SecretAccessKey = "role-secret-value",
                        .SessionToken = "t1",
                        .CanExpire = true,
                        .Expires = clock->now() + 1h};
    identity->switchTo(makeRenewingRoleProvider(sts, request, assumed, clock));
  }

  // Folds a failure into text with an "error: " prefix, so a plain string comparison also shows
  // why a resolve failed.
  std::string resolvedKeyId() {
    auto credentials = config.credentials->resolve();
    return credentials ? credentials->AccessKeyId : "error: " + credentials.error().text();
  }

  ClientConfig config;
  std::shared_ptr<BaseIdentity> identity;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<MockSTSClient> sts = std::make_shared<MockSTSClient>();
  aws::sts::AssumeRoleRequest request;
};

TEST_F(BaseIdentityTest, SignsWithTheChainUntilSwitchedAndWithTheRoleAfter) {
  const ClientConfig copyMadeBefore = config;
  EXPECT_EQ(resolvedKeyId(), "AKIDORIGINAL");
  EXPECT_FALSE(identity->switched());
  // The first resolve after the switch must use up the credentials already assumed, without asking
  // STS.
  EXPECT_CALL(*sts, AssumeRole(_)).Times(0);

  switchToRole();

  EXPECT_TRUE(identity->switched());
  EXPECT_EQ(resolvedKeyId(), "ASIAFIRST");
  // The copy shares the wrapper, not the source behind it, so it follows a switch made later.
  EXPECT_EQ(copyMadeBefore.credentials->resolve()->AccessKeyId, "ASIAFIRST");
  EXPECT_EQ(identity->original()->resolve()->AccessKeyId, "AKIDORIGINAL");
}

TEST_F(BaseIdentityTest, RenewsWithTheSameRequestBeforeExpiry) {
  switchToRole();
  EXPECT_EQ(resolvedKeyId(), "ASIAFIRST");
  clock->advance(50min);
  EXPECT_EQ(resolvedKeyId(), "ASIAFIRST");  // still outside the refresh window

  // Set up only now, so an earlier renewal would not be answered with ASIASECOND. The two nullopt
  // fields check that the renewal adds nothing to the stored request.
  EXPECT_CALL(*sts, AssumeRole(AllOf(Field(&aws::sts::AssumeRoleRequest::RoleArn, request.RoleArn),
                                     Field(&aws::sts::AssumeRoleRequest::RoleSessionName, request.RoleSessionName),
                                     Field(&aws::sts::AssumeRoleRequest::DurationSeconds, std::nullopt),
                                     Field(&aws::sts::AssumeRoleRequest::ExternalId, std::nullopt))))
      .WillOnce(Return(answer("ASIASECOND", clock->now() + 1h)));
  // Minute 56 leaves 4 minutes, where a renewal is due; at minute 50, with 10 left, it was not.
  // The new credentials run to minute 110, so the second resolve below must come from the cache:
  // WillOnce allows one call.
  clock->advance(6min);
  EXPECT_EQ(resolvedKeyId(), "ASIASECOND");
  EXPECT_EQ(resolvedKeyId(), "ASIASECOND");
}

TEST_F(BaseIdentityTest, FailedRenewalKeepsValidCredentialsAndReportsExpiredOnesWithoutSecrets) {
  switchToRole();
  EXPECT_CALL(*sts, AssumeRole(_)).WillRepeatedly(Return(std::unexpected(Error("api error AccessDenied: no"))));

  // With 3 minutes left the renewal is refused, yet the old credentials still work and are
  // returned.
  clock->advance(57min);
  EXPECT_EQ(resolvedKeyId(), "ASIAFIRST");

  // Minute 61 is past the expiry, so the refusal itself has to surface, naming the role and the
  // cause but no secret or key id.
  clock->advance(4min);
  const auto text = resolvedKeyId();
  EXPECT_THAT(text, AllOf(HasSubstr("failed to renew the credentials of role arn:aws:iam::111122223333:role/start-up"),
                          HasSubstr("AccessDenied"), Not(HasSubstr("role-secret-value")), Not(HasSubstr("ASIA"))));
}

TEST_F(BaseIdentityTest, AnswerWithoutExpiryIsARenewalFailure) {
  switchToRole();
  EXPECT_EQ(resolvedKeyId(), "ASIAFIRST");
  // A default response has no Credentials, which StartUpRoleSource reports as an error. The two
  // hours put the first credentials past their expiry, so they cannot cover for it.
  EXPECT_CALL(*sts, AssumeRole(_)).WillOnce(Return(aws::sts::AssumeRoleResponse{}));
  clock->advance(2h);
  EXPECT_THAT(resolvedKeyId(), HasSubstr("holds no credentials"));
}

TEST_F(BaseIdentityTest, OrganizationsClientsFollowTheRoleOnlyOnceItIsTheBaseIdentity) {
  ClientConfig scanConfig;
  scanConfig.region = "eu-west-1";
  scanConfig.credentials = std::make_shared<KeysProvider>("AKIDSCAN");

  // Comparing the pointers shows that the scan's own provider is kept, both before the switch and
  // without any identity.
  EXPECT_EQ(organizationsClientConfig(scanConfig, identity).credentials, scanConfig.credentials);
  EXPECT_EQ(organizationsClientConfig(scanConfig, nullptr).credentials, scanConfig.credentials);

  switchToRole();
  const ClientConfig built = organizationsClientConfig(scanConfig, identity);
  EXPECT_EQ(built.region, "eu-west-1");
  EXPECT_EQ(built.credentials->resolve()->AccessKeyId, "ASIAFIRST");
}

TEST(InstallBaseIdentity, LeavesAConfigurationWithoutCredentialsAlone) {
  ClientConfig empty;
  EXPECT_EQ(installBaseIdentity(empty), nullptr);
  EXPECT_EQ(empty.credentials, nullptr);
}

}  // namespace
}  // namespace tv
