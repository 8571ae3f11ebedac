/*
 * Builds reports of sizes from a small run log and a matching capacity log and checks the cells,
 * their incomplete marks, the row order and the coverage. sizedReport() parses the run log into an
 * estate, reads the capacity log against that estate and passes both to buildReport(). Both tests
 * share the two logs, so a changed line in either can move the expected figures of both.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "report_contents.h"
#include "report/read/capacity_log.h"

namespace tv::report {
namespace {

// Sizes beside counts: a failed count, a failed size, a size the capacity log lacks, types without a
// size, and an account with such types alone.
constexpr std::string_view kSizedRunLog =
    "111111111111,us-east-1,AWS::S3::Bucket,2\n"
    "111111111111,us-east-1,AWS::EC2::Instance,4\n"
    "111111111111,us-east-1,AWS::EC2::Volume,3\n"
    "111111111111,eu-west-1,AWS::EC2::Volume,1\n"
    "\"Failed to count AWS::RDS::DBInstance in account 111111111111, region eu-west-1: api error AccessDenied\"\n"
    "111111111111,eu-west-1,AWS::RDS::DBInstance,0\n"
    "222222222222,us-east-1,AWS::DynamoDB::Table,2\n"
    "222222222222,us-east-1,AWS::EFS::FileSystem,1\n"
    "333333333333,us-east-1,AWS::Lambda::Function,5\n";

// The eu-west-1 volume has a line without bytes and the file system has no line at all, two ways
// for a size to be missing. The database line gives 0 bytes, but its count failed in the run log.
constexpr std::string_view kSizedCapacityLog =
    "Account,Region,ResourceType,Measure,Bytes,As of,Objects,Reason\n"
    "111111111111,us-east-1,AWS::S3::Bucket,stored bytes,1073741824,2026-01-01,10,\n"
    "111111111111,us-east-1,AWS::EC2::Volume,provisioned bytes,2147483648,,,\n"
    "111111111111,eu-west-1,AWS::EC2::Volume,provisioned bytes,,,,AccessDenied\n"
    "111111111111,eu-west-1,AWS::RDS::DBInstance,allocated bytes,0,,,\n"
    "222222222222,us-east-1,AWS::DynamoDB::Table,stored bytes,500,,,\n";

constexpr std::int64_t kGiB = std::int64_t{1} << 30;

Report sizedReport(Dimensions by) {
  RunLogContents contents = contentsOf(std::string(kSizedRunLog));
  TableView view = viewBy(by);
  view.measure = Measure::Capacity;
  auto source = textSource(std::string(kSizedCapacityLog));
  // Sizes are looked up by the estate's own triple keys, so the log is read against this estate,
  // and before contents is moved into buildReport().
  const Status read = readCapacityLog(*source, "capacity.csv", contents.estate, [](std::uint32_t) { return true; }, view.sizes);
  EXPECT_TRUE(read.has_value()) << read.error().text();
  auto report = buildReport(std::move(contents), view);
  EXPECT_TRUE(report.has_value()) << report.error().text();
  // An EXPECT lets the helper go on, so a failed build is recorded and an empty report returned.
  return report ? std::move(*report) : Report{};
}

std::vector<Cell> sized(std::initializer_list<std::pair<std::int64_t, bool>> cells) {
  std::vector<Cell> out;
  for (const auto& [bytes, incomplete] : cells) out.push_back({.count = bytes, .incomplete = incomplete, .applicable = true});
  return out;
}

TEST(CapacityRowsTest, SizesInTheCategoriesThatHaveOneMarkedWhereASizeOrItsCountIsMissing) {
  const Report report = sizedReport(kByAccount);
  const ReportTable& table = report.table;
  EXPECT_EQ(table.measure, Measure::Capacity);
  EXPECT_EQ(table.valueHeaders,
            (std::vector<std::string>{"Storage Buckets", "Databases", "Non-OS Disks", "Container Registry Images"}));
  ASSERT_EQ(table.rows.size(), 3u);
  // By size, biggest first; the account of Lambda functions alone keeps its row, with nothing in it.
  EXPECT_EQ(table.rows[0].key, std::vector<std::string>{"111111111111"});
  // Disks keep the 2 GiB known from us-east-1 and are marked for the eu-west-1 volume without
  // bytes; databases are marked for the failed count. The total of 3 GiB is therefore a lower
  // bound.
  EXPECT_EQ(table.rows[0].cells, sized({{kGiB, false}, {0, true}, {2 * kGiB, true}, {0, false}}));
  EXPECT_EQ(table.rows[0].total, (Cell{.count = 3 * kGiB, .incomplete = true, .applicable = true}));
  EXPECT_EQ(table.rows[1].key, std::vector<std::string>{"222222222222"});
  EXPECT_EQ(table.rows[1].cells, sized({{0, false}, {500, false}, {0, true}, {0, false}}));
  EXPECT_EQ(table.rows[2].key, std::vector<std::string>{"333333333333"});
  EXPECT_EQ(table.rows[2].coverage, Coverage::Complete);
  EXPECT_EQ(table.total.cells, sized({{kGiB, false}, {500, true}, {2 * kGiB, true}, {0, false}}));

  // The failed count is told as before; the sizes that could not be had beside it, by type.
  EXPECT_EQ(report.coverage.failedCounts, 1u);
  // The eu-west-1 volume and the file system make 2. The database is left out, since its count
  // failed and it is already in failedCounts.
  EXPECT_EQ(report.coverage.failedSizes, 2u);
  EXPECT_EQ(report.coverage.failedSizesByType,
            (std::vector<FailedTypeCount>{{"AWS::EC2::Volume", 1}, {"AWS::EFS::FileSystem", 1}}));
  EXPECT_FALSE(report.coverage.complete());
}

TEST(CapacityRowsTest, RowsByTypeHoldTheSizedTypesAloneAndBucketsApplyWhereTheyAreCounted) {
  const ReportTable byType = sizedReport(kByType).table;
  EXPECT_EQ(byType.valueHeaders, std::vector<std::string>{"Size"});
  std::vector<std::string> types;
  for (const ReportRow& row : byType.rows) types.push_back(row.key[0]);
  // File systems and databases both hold 0 bytes, so their names decide the order.
  EXPECT_EQ(types, (std::vector<std::string>{"AWS::EC2::Volume", "AWS::S3::Bucket", "AWS::DynamoDB::Table",
                                             "AWS::EFS::FileSystem", "AWS::RDS::DBInstance"}));

  const ReportTable byPair = sizedReport(kByPair).table;
  const auto west = std::ranges::find(byPair.rows, std::vector<std::string>{"111111111111", "eu-west-1"}, &ReportRow::key);
  ASSERT_NE(west, byPair.rows.end());
  // Buckets do not apply to eu-west-1, yet the volume and the database still mark the total.
  EXPECT_FALSE(west->cells[0].applicable);
  EXPECT_EQ(west->total, (Cell{.count = 0, .incomplete = true, .applicable = true}));
}

}  // namespace
}  // namespace tv::report
