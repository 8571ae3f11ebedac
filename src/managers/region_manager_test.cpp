/*
 * Checks both ways to a region list against a mocked EC2 client: the given region, which must cost
 * no request, and the service's answer, which must come through unsorted and unfiltered. A
 * recording logger shows that a failure is logged and that success stays silent.
 */
#include "managers/region_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mocks.h"

namespace tv {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::Return;
using testing::MockEC2Client;
using testing::RecordingLogger;

// Takes an optional so that a test can also build a region without a name.
aws::ec2::Region named(std::optional<std::string> name) { return aws::ec2::Region{std::move(name)}; }

// The region is deliberately not a real one: it must be passed on as it is, with no lookup to
// confirm it.
TEST(RegionManagerTest, CommandLineRegionIsUsedAloneWithoutARequest) {
  auto ec2 = std::make_shared<MockEC2Client>();
  EXPECT_CALL(*ec2, DescribeRegions(_)).Times(0);
  RecordingLogger logger;

  auto regions = NewRegionManager(ec2)->GetRegions(ClientConfig{}, "not-a-region", logger);

  ASSERT_TRUE(regions.has_value());
  EXPECT_THAT(*regions, ElementsAre("not-a-region"));
}

TEST(RegionManagerTest, KeepsTheServiceOrderAndNamelessEntries) {
  auto ec2 = std::make_shared<MockEC2Client>();
  aws::ec2::DescribeRegionsResponse answer;
  // The nameless entry and the repeated "us-east-1" show that nothing is dropped or merged: four
  // entries in, four out.
  answer.Regions = {named("us-east-1"), named(std::nullopt), named("eu-west-1"), named("us-east-1")};
  EXPECT_CALL(*ec2, DescribeRegions(_)).WillOnce(Return(answer));
  RecordingLogger logger;

  auto regions = NewRegionManager(ec2)->GetRegions(ClientConfig{}, "", logger);

  ASSERT_TRUE(regions.has_value());
  EXPECT_THAT(*regions, ElementsAre("us-east-1", "", "eu-west-1", "us-east-1"));
  EXPECT_TRUE(logger.records.empty());
}

// No regions is a success with an empty list, not an error.
TEST(RegionManagerTest, EmptyAnswerIsAnEmptyList) {
  auto ec2 = std::make_shared<MockEC2Client>();
  EXPECT_CALL(*ec2, DescribeRegions(_)).WillOnce(Return(aws::ec2::DescribeRegionsResponse{}));
  RecordingLogger logger;
  auto regions = NewRegionManager(ec2)->GetRegions(ClientConfig{}, "", logger);
  ASSERT_TRUE(regions.has_value());
  EXPECT_TRUE(regions->empty());
}

// Unlike the credentials manager, this one adds no prefix to the returned error; "Failed to
// describe regions" appears in the log record alone.
TEST(RegionManagerTest, FailureIsLoggedAndReturnedUnchanged) {
  auto ec2 = std::make_shared<MockEC2Client>();
  EXPECT_CALL(*ec2, DescribeRegions(_))
      .WillOnce(Return(std::unexpected(
          Error("api error UnauthorizedOperation: You are not authorized, sorry", AwsErrorDetails{"UnauthorizedOperation", 403, "r"}))));
  RecordingLogger logger;

  auto regions = NewRegionManager(ec2)->GetRegions(ClientConfig{}, "", logger);

  ASSERT_FALSE(regions.has_value());
  EXPECT_EQ(regions.error().text(), "api error UnauthorizedOperation: You are not authorized, sorry");
  EXPECT_EQ(regions.error().awsCode(), "UnauthorizedOperation");
  ASSERT_EQ(logger.records.size(), 1u);
  EXPECT_EQ(logger.records[0], std::vector<std::string>{
                                   "Failed to describe regions: api error UnauthorizedOperation: You are not authorized, sorry"});
}

}  // namespace
}  // namespace tv
