/*
 * Fills one sheet with five sizes from three pairs, out of order on purpose, and checks that the
 * log text, the failure count and the totals all follow from them. Small builders make a measured
 * size or a failed one.
 */
#include "scanner/capacity_sheet.h"

#include <gtest/gtest.h>


namespace tv {
namespace {

CapacityResult sized(std::string type, std::int64_t bytes, std::string asOf = "") {
  CapacityResult result;
  result.ResourceType = std::move(type);
  result.Measure = "m";
  result.Bytes = bytes;
  result.AsOf = std::move(asOf);
  return result;
}

// Bytes stays unset, which is what the sheet counts as a failure.
CapacityResult failed(std::string type, std::string reason) {
  CapacityResult result;
  result.ResourceType = std::move(type);
  result.Measure = "m";
  result.Error = Error(std::move(reason));
  return result;
}

TEST(CapacitySheetTest, WritesPairsInSweepOrderTypesInByteOrderAndFailuresWithoutBytes) {
  CapacitySheet sheet;
  // Recorded as the pairs happen to finish.
  sheet.record("222", "us-east-1", {sized("AWS::EC2::Volume", 5)});
  sheet.record("111", "eu-west-1", {sized("AWS::EFS::FileSystem", 7), sized("AWS::EC2::Volume", 3)});
  // The failed bucket comes first here but last in the log, since "AWS::ECR" sorts before
  // "AWS::S3".
  sheet.record("111", "us-east-1",
               {failed("AWS::S3::Bucket", "no metric"), sized("AWS::ECR::PublicRepository", 1, "2026-01-02")});
  // Account 333 has no recorded pair, so it must give no row.
  sheet.setSweepOrder({"111", "222", "333"}, {"us-east-1", "eu-west-1"});

  EXPECT_EQ(sheet.logText(),
            "Account,Region,ResourceType,Measure,Bytes,As of,Objects,Reason\n"
            "111,us-east-1,AWS::ECR::PublicRepository,m,1,2026-01-02,,\n"
            "111,us-east-1,AWS::S3::Bucket,m,,,,no metric\n"
            "111,eu-west-1,AWS::EC2::Volume,m,3,,,\n"
            "111,eu-west-1,AWS::EFS::FileSystem,m,7,,,\n"
            "222,us-east-1,AWS::EC2::Volume,m,5,,,\n");
  EXPECT_EQ(sheet.failedSizes(), 1u);
  CapacityTotals expected;
  expected.Buckets.FailedSizes = 1;
  expected.ContainerRegistryImages.Bytes = 1;
  // The volumes and the file system share this category: 5 + 3 + 7.
  expected.NonOsDisks.Bytes = 15;
  EXPECT_EQ(sheet.totals(), expected);
}

}  // namespace
}  // namespace tv
