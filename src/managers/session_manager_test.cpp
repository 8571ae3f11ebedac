#include "managers/session_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mocks.h"
#include "base/diag_log.h"

namespace tv {
namespace {

using ::testing::_;
using ::testing::Return;
using ::testing::SaveArg;
using testing::MockSTSClient;
using testing::RecordingLogger;

const auto kSessionExpiry = std::chrono::system_clock::time_point(std::chrono::seconds(1'900'000'000));

// A complete answer; the death test for a missing expiry starts from it and resets that one field.
aws::sts::AssumeRoleResponse roleAnswer() {
  aws::sts::Credentials creds;
  creds.AccessKeyId = "ASIASTARTUP";
  creds.SecretAccessKey = "startup-secret";
  creds.SessionToken = "startup-token";
  creds.Expiration = kSessionExpiry;
  return aws::sts::AssumeRoleResponse{creds};
}

// The profile "loaded" marks the value as the loader's, so a test can tell it from a default
// ClientConfig.
ClientConfig loadedConfig(std::string region) {
  ClientConfig cfg;
  cfg.region = std::move(region);
  cfg.profile = "loaded";
  return cfg;
}

// The role is the same in every row; only the account and region vary, and with them the session
// name.
struct SessionNameCase {
  std::string accountId;
  std::string region;
  std::string sessionName;
};

class SessionNameTest : public ::testing::TestWithParam<SessionNameCase> {};

TEST_P(SessionNameTest, AssumesTheNamedRoleWithExactlyTwoFields) {
  auto sts = std::make_shared<MockSTSClient>();
  aws::sts::AssumeRoleRequest sent;
  EXPECT_CALL(*sts, AssumeRole(_)).WillOnce(::testing::DoAll(SaveArg<0>(&sent), Return(roleAnswer())));
  // Without a callback or a loader: AssumeRoleIfNeeded is called directly, so the default loader
  // is set but never run.
  auto manager = NewSessionManager(sts);

  Config config;
  config.RoleArn = "arn:aws:iam::111122223333:role/Start Up";
  config.AccountId = GetParam().accountId;
  config.Region = GetParam().region;
  // The region "ignored" must not turn up in the session name, which takes its region from config.
  Credentials creds = manager->AssumeRoleIfNeeded(loadedConfig("ignored"), config);

  EXPECT_EQ(sent.RoleArn, "arn:aws:iam::111122223333:role/Start Up");
  EXPECT_EQ(sent.RoleSessionName, GetParam().sessionName);
  EXPECT_FALSE(sent.DurationSeconds.has_value());
  EXPECT_FALSE(sent.ExternalId.has_value());
  EXPECT_FALSE(sent.SerialNumber.has_value());
  EXPECT_FALSE(sent.TokenCode.has_value());

  EXPECT_EQ(creds.AccessKeyId, "ASIASTARTUP");
  EXPECT_EQ(creds.SecretAccessKey, "startup-secret");
  EXPECT_EQ(creds.SessionToken, "startup-token");
  EXPECT_TRUE(creds.CanExpire);
  EXPECT_EQ(creds.Expires, kSessionExpiry);
}

// Account and region are each given or left out. The hyphens stay in place for a missing part, so
// with both missing the name is "qd-aws-scan--".
INSTANTIATE_TEST_SUITE_P(FourModes, SessionNameTest,
                         ::testing::Values(SessionNameCase{"123456789012", "eu-west-1", "qd-aws-scan-123456789012-eu-west-1"},
                                           SessionNameCase{"123456789012", "", "qd-aws-scan-123456789012-"},
                                           SessionNameCase{"", "eu-west-1", "qd-aws-scan--eu-west-1"},
                                           SessionNameCase{"", "", "qd-aws-scan--"}));

TEST(SessionManagerTest, LoadsWithTheCommandLineRegionAndKeepsTheChainCredentialSource) {
  auto sts = std::make_shared<MockSTSClient>();
  EXPECT_CALL(*sts, AssumeRole(_)).WillOnce(Return(roleAnswer()));
  // The starting value tells a loader that was never called from one that was called with an empty
  // region.
  std::string askedRegion = "unset";
  auto manager = NewSessionManager(sts, {}, [&](std::string_view region) -> Result<ClientConfig> {
    askedRegion = std::string(region);
    return loadedConfig("xx-nowhere-1");
  });
  RecordingLogger logger;
  Config config;
  config.RoleArn = "arn:aws:iam::111122223333:role/StartUp";
  config.Region = "xx-nowhere-1";

  // Goes through the whole path: the loader gets the region from config, then the role is assumed,
  // and both results come back as a pair.
  auto [cfg, creds] = manager->InitializeSessionAndCredentials(config, logger);

  EXPECT_EQ(askedRegion, "xx-nowhere-1");
  EXPECT_EQ(cfg.region, "xx-nowhere-1");
  EXPECT_EQ(cfg.profile, "loaded");
  EXPECT_EQ(cfg.credentials, nullptr);  // the role's credentials are not put into the configuration
  EXPECT_EQ(creds.AccessKeyId, "ASIASTARTUP");
  EXPECT_TRUE(logger.records.empty());
}

// An empty RoleArn returns before the STS client is touched, so neither the request nor the
// callback may happen, while the configuration is still loaded.
TEST(SessionManagerTest, WithoutRoleSendsNothingAndReturnsEmptyCredentials) {
  auto sts = std::make_shared<MockSTSClient>();
  EXPECT_CALL(*sts, AssumeRole(_)).Times(0);
  bool called = false;
  auto manager = NewSessionManager(
      sts, [&](const aws::sts::AssumeRoleRequest&, const Credentials&) { called = true; },
      [](std::string_view) -> Result<ClientConfig> { return loadedConfig("eu-west-1"); });
  RecordingLogger logger;

  auto [cfg, creds] = manager->InitializeSessionAndCredentials(Config{}, logger);

  EXPECT_EQ(cfg.region, "eu-west-1");
  // Default credentials: no texts, no expiry and the flag unset, which tells them from an assumed
  // role whose texts were missing.
  EXPECT_TRUE(creds.empty());
  EXPECT_FALSE(creds.CanExpire);
  EXPECT_FALSE(creds.Expires.has_value());
  EXPECT_FALSE(called);
}

// A role is named here on purpose: the failed load must return before the role is looked at, so
// the mock allows no call.
TEST(SessionManagerTest, LoadFailureIsLoggedAndNoRoleIsAssumed) {
  auto sts = std::make_shared<MockSTSClient>();
  EXPECT_CALL(*sts, AssumeRole(_)).Times(0);
  auto manager = NewSessionManager(sts, {}, [](std::string_view) -> Result<ClientConfig> {
    return fail("failed to read shared config file /x: permission denied");
  });
  RecordingLogger logger;
  Config config;
  config.RoleArn = "arn:aws:iam::111122223333:role/StartUp";
  config.Region = "eu-west-1";

  auto [cfg, creds] = manager->InitializeSessionAndCredentials(config, logger);

  // The asked region "eu-west-1" is not carried over; the caller gets a default ClientConfig.
  EXPECT_EQ(cfg.region, "");
  EXPECT_EQ(cfg.credentials, nullptr);
  EXPECT_TRUE(creds.empty());
  ASSERT_EQ(logger.records.size(), 1u);
  EXPECT_EQ(logger.records[0],
            std::vector<std::string>{"Failed to load AWS config: failed to read shared config file /x: permission denied"});
}

// The callback must get the request that was sent as well as the credentials, and must run once
// for one assumed role.
TEST(SessionManagerTest, CallbackReceivesTheStartupRequestAndCredentials) {
  auto sts = std::make_shared<MockSTSClient>();
  EXPECT_CALL(*sts, AssumeRole(_)).WillOnce(Return(roleAnswer()));
  std::vector<std::pair<aws::sts::AssumeRoleRequest, Credentials>> calls;
  // Copies both arguments, since they are references to objects local to AssumeRoleIfNeeded and
  // are gone by the time of the checks.
  auto manager = NewSessionManager(sts, [&](const aws::sts::AssumeRoleRequest& request, const Credentials& creds) {
    calls.emplace_back(request, creds);
  });
  Config config;
  config.RoleArn = "arn:aws:iam::111122223333:role/StartUp";
  config.AccountId = "123456789012";

  manager->AssumeRoleIfNeeded(ClientConfig{}, config);

  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first.RoleArn, "arn:aws:iam::111122223333:role/StartUp");
  // config.Region was left empty, hence the hyphen at the end.
  EXPECT_EQ(calls[0].first.RoleSessionName, "qd-aws-scan-123456789012-");
  EXPECT_EQ(calls[0].second.SessionToken, "startup-token");
  EXPECT_EQ(calls[0].second.Expires, kSessionExpiry);
}

using SessionManagerDeathTest = ::testing::Test;

// The statement runs in a child process, so the exit does not stop the test run. The mock is built
// inside it, where the call takes place. The pattern also fixes the form of the log line: date,
// time, then the message with the service's error unchanged.
TEST_F(SessionManagerDeathTest, FailedStartupRoleIsFatal) {
  Config config;
  config.RoleArn = "not-an-arn";
  EXPECT_EXIT(
      {
        auto sts = std::make_shared<MockSTSClient>();
        EXPECT_CALL(*sts, AssumeRole(_))
            .WillOnce(Return(std::unexpected(Error("api error ValidationError: invalid ARN",
                                                   AwsErrorDetails{"ValidationError", 400, "r-1"}))));
        NewSessionManager(sts)->AssumeRoleIfNeeded(ClientConfig{}, config);
      },
      ::testing::ExitedWithCode(1),
      "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} Failed to assume role: api error ValidationError: invalid ARN\n$");
}

// The service call succeeds here, and it is the second check, on the converted credentials, that
// ends the process.
TEST_F(SessionManagerDeathTest, AnswerWithoutExpirationIsFatalAndNeverReachesTheCallback) {
  Config config;
  config.RoleArn = "arn:aws:iam::111122223333:role/StartUp";
  // The pattern is anchored at both ends, so extra text on standard error before or after the one
  // line would fail the match.
  EXPECT_EXIT(
      {
        auto sts = std::make_shared<MockSTSClient>();
        auto answer = roleAnswer();
        answer.Credentials->Expiration.reset();
        EXPECT_CALL(*sts, AssumeRole(_)).WillOnce(Return(answer));
        NewSessionManager(sts, [](const aws::sts::AssumeRoleRequest&, const Credentials&) {
          diag::write("callback reached");
        })->AssumeRoleIfNeeded(ClientConfig{}, config);
      },
      ::testing::ExitedWithCode(1), "^[0-9/]{10} [0-9:]{8} Failed to assume role: the AssumeRole response carried no expiration\n$");
}

}  // namespace
}  // namespace tv
