/*
 * Checks the capacity log's bytes and its handling on disk: removal of an earlier file, a blocked
 * write, and a write that succeeds. Each test has its own temporary directory, and the failures
 * are real ones, caused by directories standing where a file is expected.
 */
#include "logger/capacity_log.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace tv {
namespace {

namespace fs = std::filesystem;

class CapacityLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tv-capacity-log-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = (dir_ / kCapacityLogName).string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string path_;
};

TEST_F(CapacityLogTest, RowsAreQuotedWhereCsvNeedsAndEmptyWhereASizeIsMissing) {
  CapacityResult measured{"AWS::S3::Bucket", "stored bytes", 4096, "2026-01-02", 7, std::nullopt};
  // A failed size has no bytes, date or object count, so its row shows three empty fields between
  // the measure and the reason.
  CapacityResult failed{"AWS::EC2::Volume", "provisioned bytes", std::nullopt, "", std::nullopt,
                        Error("AccessDenied: \"ec2:DescribeVolumes\", not allowed\nsecond line")};
  // The second pair has no sizes and therefore adds no row.
  EXPECT_EQ(formatCapacityLog({{"111111111111", "eu-west-1", {measured, failed}}, {"222222222222", "us-east-1", {}}}),
            "Account,Region,ResourceType,Measure,Bytes,As of,Objects,Reason\n"
            "111111111111,eu-west-1,AWS::S3::Bucket,stored bytes,4096,2026-01-02,7,\n"
            "111111111111,eu-west-1,AWS::EC2::Volume,provisioned bytes,,,,"
            "\"AccessDenied: \"\"ec2:DescribeVolumes\"\", not allowed\nsecond line\"\n");
}

TEST_F(CapacityLogTest, AnEarlierRunsLogIsRemovedAndNoneIsNoFailure) {
  std::ofstream(path_) << "an earlier run's log\n";
  ASSERT_TRUE(removeCapacityLog(path_));
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_TRUE(removeCapacityLog(path_));

  // unlink on a directory fails with an error other than ENOENT, so it must come back to the
  // caller.
  fs::create_directory(path_);
  const Status refused = removeCapacityLog(path_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "remove " + path_ + ": is a directory");
}

// A log that cannot be written takes nothing's place: no earlier log and no part of this one.
TEST_F(CapacityLogTest, ALogThatCannotBeWrittenLeavesNothing) {
  std::ofstream(path_) << "an earlier run's log\n";
  fs::create_directory(path_ + "." + std::to_string(::getpid()) + ".tmp");
  ASSERT_FALSE(writeCapacityLog(path_, "Account\n"));
  EXPECT_FALSE(fs::exists(path_));

  // Once the temporary name is free the same call succeeds, which shows that the blocked name
  // caused the failure.
  fs::remove(path_ + "." + std::to_string(::getpid()) + ".tmp");
  ASSERT_TRUE(writeCapacityLog(path_, "Account\n"));
  std::ifstream in(path_, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Account\n");
}

}  // namespace
}  // namespace tv
