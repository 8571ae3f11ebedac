/*
 * Runs CloudTrailChecker against mocked CloudTrail and S3 clients and checks the entries, the
 * requests sent and the error texts. CheckerFixture wires one mock for trails, one for bucket
 * locations and one for notifications into a checker, and the given... helpers script their
 * answers before CheckCloudTrail is called. The regional client factory is a lambda that logs the
 * requested region, which is how the tests see where a notification request would go. BucketArn
 * builds its own checker through NewCloudTrailChecker instead, since it varies the default region.
 */
#include "cloudtrail/cloudtrail_checker.h"

#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mocks.h"

namespace tv {
namespace {

using ::testing::_;
using ::testing::Field;
using ::testing::NiceMock;
using ::testing::Return;
using testing::MockCloudTrailClient;
using testing::MockS3Client;

namespace ct = aws::cloudtrail;
namespace s3 = aws::s3;

// Leaving out org keeps the optional unset, which the checker reports as false.
ct::Trail trail(std::optional<std::string> arn, std::optional<std::string> bucket, std::optional<bool> org = std::nullopt) {
  return ct::Trail{.TrailARN = std::move(arn), .IsOrganizationTrail = org, .S3BucketName = std::move(bucket)};
}

// A nullopt in arns becomes a topic configuration without an ARN, the kind of entry the checker
// has to skip.
s3::GetBucketNotificationConfigurationResponse topics(std::vector<std::optional<std::string>> arns) {
  s3::GetBucketNotificationConfigurationResponse response;
  for (auto& arn : arns) response.TopicConfigurations.push_back({.TopicArn = std::move(arn)});
  return response;
}

ScanResult resultFor(std::string accountId) {
  ScanResult result;
  result.UserConfig.AccountId = std::move(accountId);
  return result;
}

// A checker whose default-region S3 client answers bucket locations and whose per-region clients
// answer notification configurations; it records which region each bucket's client was built for.
class CheckerFixture : public ::testing::Test {
 protected:
  // Locations and notifications come from separate mocks, so an expectation on one cannot be met
  // by a request sent through the other.
  CheckerFixture() {
    checker.CTClient = trails;
    checker.S3Client = locations;
    checker.AWSConfig.region = "us-west-2";
    // The same mock serves every region, so a wrong region would not change the answers; it shows
    // up in regionalRequests. The check on config proves that the checker passes its default
    // configuration on unchanged and gives the bucket's region separately.
    checker.NewRegionalS3Client = [this](const ClientConfig& config, const std::string& region) {
      EXPECT_EQ(config.region, "us-west-2");
      regionalRequests.push_back(region);
      return notifications;
    };
  }

  void givenTrails(std::vector<ct::Trail> list) {
    // WillOnce also limits the call count: a second DescribeTrails request would fail the test.
    EXPECT_CALL(*trails, DescribeTrails(_)).WillOnce(Return(ct::DescribeTrailsResponse{.TrailList = std::move(list)}));
  }
  void givenLocation(const std::string& bucket, std::string constraint) {
    // ON_CALL sets an answer for this one bucket without requiring the call, so a test may prepare
    // answers that the checker does not reach.
    ON_CALL(*locations, GetBucketLocation(Field(&s3::GetBucketLocationRequest::Bucket, bucket)))
        .WillByDefault(Return(s3::GetBucketLocationResponse{.LocationConstraint = std::move(constraint)}));
  }
  void givenTopics(const std::string& bucket, std::vector<std::optional<std::string>> arns) {
    ON_CALL(*notifications,
            GetBucketNotificationConfiguration(Field(&s3::GetBucketNotificationConfigurationRequest::Bucket, bucket)))
        .WillByDefault(Return(topics(std::move(arns))));
  }

  // These initialisers run before the constructor body, which copies the pointers into checker.
  // The tests keep their own pointers to set expectations later.
  std::shared_ptr<MockCloudTrailClient> trails = std::make_shared<MockCloudTrailClient>();
  std::shared_ptr<NiceMock<MockS3Client>> locations = std::make_shared<NiceMock<MockS3Client>>();
  std::shared_ptr<NiceMock<MockS3Client>> notifications = std::make_shared<NiceMock<MockS3Client>>();
  // Filled in call order, one entry per client built, so it also shows the order in which buckets
  // were handled.
  std::vector<std::string> regionalRequests;
  CloudTrailChecker checker;
};

TEST_F(CheckerFixture, BuildsOneInfoPerTrailInServiceOrder) {
  // The four trails differ on purpose: one with everything set, one without a bucket, one without
  // an ARN, and one whose bucket notifies no topic.
  givenTrails({
      trail("arn:trail/main", "logs-main", true),
      trail("arn:trail/nobucket", std::nullopt),
      trail(std::nullopt, "logs-eu"),
      trail("arn:trail/queues", "logs-queues"),
  });
  givenLocation("logs-main", "");
  givenLocation("logs-eu", "EU");
  givenLocation("logs-queues", "ap-south-1");
  givenTopics("logs-main", {std::nullopt, "arn:sns:first", "arn:sns:second"});
  givenTopics("logs-eu", {"arn:sns:eu"});
  givenTopics("logs-queues", {});
  // With no action of its own, this expectation falls back to the ON_CALL answers above, so it
  // adds a call count without replacing the locations.
  EXPECT_CALL(*locations, GetBucketLocation(_)).Times(3);  // none for the trail without a bucket

  auto infos = checker.CheckCloudTrail(resultFor("111122223333"));

  ASSERT_TRUE(infos) << infos.error().text();
  const std::vector<TrailInfo> expected = {
      {"111122223333", "arn:trail/main", true, "arn:aws:s3:::logs-main", "arn:sns:first"},
      {"111122223333", "arn:trail/nobucket", false, "", ""},
      {"111122223333", "", false, "arn:aws:s3:::logs-eu", "arn:sns:eu"},
      {"111122223333", "arn:trail/queues", false, "arn:aws:s3:::logs-queues", ""},
  };
  EXPECT_EQ(*infos, expected);
  // Three regions for four trails: the empty constraint became us-east-1, "EU" became eu-west-1
  // and ap-south-1 passed through.
  EXPECT_EQ(regionalRequests, (std::vector<std::string>{"us-east-1", "eu-west-1", "ap-south-1"}));
}

// The bucket ARN names the partition of the default region, whose clients list the trails.
TEST(BucketArn, NamesThePartitionOfTheDefaultRegion) {
  // The last entry, an empty region, is expected to fall into the plain "aws" partition.
  const std::map<std::string, std::string> expected = {
      {"us-west-2", "arn:aws:s3:::logs"},          {"cn-north-1", "arn:aws-cn:s3:::logs"},
      {"us-gov-east-1", "arn:aws-us-gov:s3:::logs"}, {"us-iso-east-1", "arn:aws-iso:s3:::logs"},
      {"eusc-de-east-1", "arn:aws-eusc:s3:::logs"},  {"", "arn:aws:s3:::logs"},
  };
  for (const auto& [region, arn] : expected) {
    SCOPED_TRACE(region);
    auto trails = std::make_shared<MockCloudTrailClient>();
    EXPECT_CALL(*trails, DescribeTrails(_))
        .WillOnce(Return(ct::DescribeTrailsResponse{.TrailList = {trail("arn:trail/main", "logs")}}));
    auto locations = std::make_shared<NiceMock<MockS3Client>>();
    // The default response has an empty constraint, so the bucket's region is us-east-1 in every
    // round. An ARN that took its partition from the bucket's region would therefore fail for
    // cn-north-1.
    ON_CALL(*locations, GetBucketLocation(_)).WillByDefault(Return(s3::GetBucketLocationResponse{}));
    auto notifications = std::make_shared<NiceMock<MockS3Client>>();
    ON_CALL(*notifications, GetBucketNotificationConfiguration(_)).WillByDefault(Return(topics({})));
    ClientConfig config;
    config.region = region;
    // The lambda captures notifications by reference, which holds because the checker is used and
    // destroyed within the same loop round.
    auto checker = NewCloudTrailChecker(trails, locations, config,
                                        [&](const ClientConfig&, const std::string&) { return notifications; });

    auto infos = checker.CheckCloudTrail(resultFor("111122223333"));

    ASSERT_TRUE(infos) << infos.error().text();
    ASSERT_EQ(infos->size(), 1u);
    EXPECT_EQ(infos->front().S3BucketArn, arn);
  }
}

// An account without trails is a success with an empty list, and an empty account id does not turn
// it into an error.
TEST_F(CheckerFixture, NoTrailsGiveAnEmptyList) {
  givenTrails({});
  auto infos = checker.CheckCloudTrail(resultFor(""));
  ASSERT_TRUE(infos);
  EXPECT_TRUE(infos->empty());
}

TEST(BucketRegion, MapsLocationConstraints) {
  // "eu" is there to show that the legacy match is case-sensitive; "af-south-1" stands for
  // ordinary regions that pass through.
  const std::map<std::string, std::string> cases = {
      {"", "us-east-1"}, {"EU", "eu-west-1"}, {"eu-west-1", "eu-west-1"}, {"eu", "eu"}, {"af-south-1", "af-south-1"}};
  for (const auto& [constraint, region] : cases) {
    EXPECT_EQ(bucketRegionFromLocationConstraint(constraint), region) << constraint;
  }
}

// One failing call and the full error text it should produce. In the test body a failing value
// other than "trails" or "location" takes the notification branch, so a misspelt value would fail
// the wrong call.
struct NestingCase {
  const char* name;
  const char* accountId;
  const char* failing;  // "trails", "location" or "notification"
  const char* expected;
};

// Joins the fixture's mocks with GetParam, so each case starts from a freshly wired checker.
class ErrorNesting : public CheckerFixture, public ::testing::WithParamInterface<NestingCase> {};

TEST_P(ErrorNesting, WrapsTheCauseOutermostFirst) {
  const auto& c = GetParam();
  const Error cause("api error AccessDenied: denied");
  if (std::string(c.failing) == "trails") {
    EXPECT_CALL(*trails, DescribeTrails(_)).WillOnce(Return(std::unexpected(cause)));
  } else {
    // The answers are first set to succeed for the whole path; the EXPECT_CALL below then
    // overrides a single step, so the error can come from that step alone.
    givenTrails({trail("arn:trail/a", "bkt")});
    givenLocation("bkt", "eu-central-1");
    givenTopics("bkt", {"arn:sns:t"});
    if (std::string(c.failing) == "location") {
      EXPECT_CALL(*locations, GetBucketLocation(_)).WillOnce(Return(std::unexpected(cause)));
    } else {
      EXPECT_CALL(*notifications, GetBucketNotificationConfiguration(_)).WillOnce(Return(std::unexpected(cause)));
    }
  }

  auto infos = checker.CheckCloudTrail(resultFor(c.accountId));

  ASSERT_FALSE(infos);
  EXPECT_EQ(infos.error().text(), c.expected);
}

// An empty account id leaves "account :" in the text, with the space kept. The lambda at the end
// turns each name into a test name suffix, so names have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Failures, ErrorNesting,
    ::testing::Values(
        NestingCase{"DescribeTrails", "111122223333", "trails",
                    "error checking CloudTrail for account 111122223333: api error AccessDenied: denied"},
        NestingCase{"DescribeTrailsOrganization", "", "trails",
                    "error checking CloudTrail for account : api error AccessDenied: denied"},
        NestingCase{"GetBucketLocation", "111122223333", "location",
                    "error creating trail info for account 111122223333: failed to get bucket region for bucket bkt: "
                    "failed to get bucket location for bucket bkt: api error AccessDenied: denied"},
        NestingCase{"GetBucketNotificationConfiguration", "", "notification",
                    "error creating trail info for account : failed to get SNS topic ARN for bucket bkt: "
                    "failed to get bucket notification configuration for bucket bkt: api error AccessDenied: denied"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(CheckerFixture, FailureOnALaterTrailDropsEveryTrailAndStops) {
  givenTrails({trail("arn:trail/1", "b1"), trail("arn:trail/2", "b2"), trail("arn:trail/3", "b3"),
               trail("arn:trail/4", "b4")});
  givenLocation("b1", "");
  givenLocation("b2", "");
  givenTopics("b1", {});
  givenTopics("b2", {});
  // gMock tries the newest matching expectation first, so b3 goes to the one below and b1 and b2
  // use up the two calls here. A lookup for b4 would be a third call and fail the test. Swapping
  // the two statements would let this general one catch b3.
  EXPECT_CALL(*locations, GetBucketLocation(_)).Times(2).WillRepeatedly(Return(s3::GetBucketLocationResponse{}));
  EXPECT_CALL(*locations, GetBucketLocation(Field(&s3::GetBucketLocationRequest::Bucket, "b3")))
      .WillOnce(Return(std::unexpected(Error("denied"))));

  auto infos = checker.CheckCloudTrail(resultFor("1"));

  ASSERT_FALSE(infos);
  // b1 and b2 each got a regional client; b3 failed at its location lookup, before a client was
  // built for it.
  EXPECT_EQ(regionalRequests.size(), 2u);  // the fourth trail is never looked at
}

}  // namespace
}  // namespace tv
