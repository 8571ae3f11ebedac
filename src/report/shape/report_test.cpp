/*
 * Runs small run logs through the whole path from text to Report and checks rows, order, folding,
 * incomplete marks, coverage and overflow. Two logs are shared by several tests: a complete one,
 * whose figures are exact, and one with failures, whose counts are lower bounds. counts() and
 * keys() strip a table to what a test compares. Cells are addressed by position among the eight
 * categories, so their order is tested too: 0 is Storage Buckets, 3 Non-OS Disks, 6 Virtual
 * Machines and 7 Container Registry Images.
 */
#include "report/shape/report.h"

#include <gtest/gtest.h>

#include "report_contents.h"
#include "report/shape/table_builder.h"

namespace tv::report {
namespace {

// Two accounts, two regions, a type of every category.
constexpr std::string_view kTwoAccountsRunLog =
    "222222222222,us-east-1,AWS::DynamoDB::Table,2\n"
    "222222222222,us-east-1,AWS::RDS::DBInstance,3\n"
    "222222222222,us-east-1,AWS::S3::Bucket,1\n"
    "222222222222,eu-west-1,AWS::EC2::Volume,5\n"
    "222222222222,eu-west-1,AWS::EFS::FileSystem,1\n"
    "111111111111,eu-west-1,AWS::ECR::Repository,7\n"
    "111111111111,eu-west-1,AWS::EKS::Cluster,4\n"
    "111111111111,eu-west-1,AWS::ECS::Cluster,6\n"
    "111111111111,eu-west-1,AWS::Lambda::Function,8\n"
    "111111111111,eu-west-1,AWS::EC2::Instance,9\n"
    "111111111111,eu-west-1,AWS::ECR::PublicRepository,10\n";

// Leaves out the incomplete and applicable marks, so a test that uses it has to check those by
// itself.
std::vector<std::int64_t> counts(const ReportRow& row) {
  std::vector<std::int64_t> out;
  for (const Cell& cell : row.cells) out.push_back(cell.count);
  return out;
}

std::vector<std::vector<std::string>> keys(const ReportTable& table) {
  std::vector<std::vector<std::string>> out;
  for (const ReportRow& row : table.rows) out.push_back(row.key);
  return out;
}

// Images hold private and public repositories together, 7 + 10 = 17. By pair, both rows of the
// second account total 6, and the key puts eu-west-1 first.
TEST(ReportTest, FoldsTypesIntoCategoriesPerRowBiggestFirstWithRowTotals) {
  //                 Buckets Hosts  DBs  Disks SvlC SvlF  VMs  Images
  const std::vector<std::int64_t> first{0, 4, 0, 0, 6, 8, 9, 17};
  // Databases add 2 tables and 3 instances to 5; the disks of the next line add 5 volumes and 1
  // file system to 6.
  const std::vector<std::int64_t> secondEast{1, 0, 5, 0, 0, 0, 0, 0};
  const std::vector<std::int64_t> secondWest{0, 0, 0, 6, 0, 0, 0, 0};
  const std::vector<std::int64_t> secondBoth{1, 0, 5, 6, 0, 0, 0, 0};
  // This region holds both accounts: the disks come from the second, the rest from the first, 44 +
  // 6 = 50.
  const std::vector<std::int64_t> west{0, 4, 0, 6, 6, 8, 9, 17};
  // Keys, counts and totals run in parallel, one entry per expected row in the expected order.
  const struct {
    Dimensions by;
    std::vector<std::vector<std::string>> keys;
    std::vector<std::vector<std::int64_t>> counts;
    std::vector<std::int64_t> totals;
  } cases[] = {
      {kByAccount, {{"111111111111"}, {"222222222222"}}, {first, secondBoth}, {44, 12}},
      {kByRegion, {{"eu-west-1"}, {"us-east-1"}}, {west, secondEast}, {50, 6}},
      {kByPair,
       {{"111111111111", "eu-west-1"}, {"222222222222", "eu-west-1"}, {"222222222222", "us-east-1"}},
       {first, secondWest, secondEast},
       {44, 6, 6}},
  };
  for (const auto& c : cases) {
    const Report report = reportOf(std::string(kTwoAccountsRunLog), viewBy(c.by));
    EXPECT_EQ(keys(report.table), c.keys);
    // Stops before the loop would index rows that are not there.
    ASSERT_EQ(report.table.rows.size(), c.counts.size());
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
      EXPECT_EQ(counts(report.table.rows[i]), c.counts[i]);
      EXPECT_EQ(report.table.rows[i].total.count, c.totals[i]);
      EXPECT_EQ(report.table.rows[i].coverage, Coverage::Complete);
    }
    // However the rows are cut, the total row is the same: 44 + 12 and 50 + 6 both make 56.
    EXPECT_EQ(counts(report.table.total), (std::vector<std::int64_t>{1, 4, 5, 6, 6, 8, 9, 17}));
    EXPECT_EQ(report.table.total.total.count, 56);
    EXPECT_EQ(report.table.total.key[0], "Total");
    EXPECT_FALSE(report.table.anyIncomplete());
    EXPECT_TRUE(report.coverage.complete());
  }
}

TEST(ReportTest, SortsByKeyWhenAskedAndBreaksTiesByKey) {
  const std::string a = "111111111111", b = "222222222222", c = "333333333333";
  // The lines come in neither of the two expected orders. b and c tie at 5 and fall back to their
  // keys, ahead of a with 1.
  const std::string log = b + ",r,AWS::S3::Bucket,5\n" + a + ",r,AWS::S3::Bucket,1\n" + c + ",r,AWS::S3::Bucket,5\n";
  EXPECT_EQ(keys(reportOf(log, viewBy(kByAccount)).table), (std::vector<std::vector<std::string>>{{b}, {c}, {a}}));
  EXPECT_EQ(keys(reportOf(log, viewBy(kByAccount, RowOrder::Key)).table),
            (std::vector<std::vector<std::string>>{{a}, {b}, {c}}));
}

TEST(ReportTest, TopKeepsTheBiggestRowsAndSumsTheRestInOneRow) {
  std::string log;
  // Account i totals 10 * i + 1, from 11 up to 61, so the last two are the biggest; {:012} pads
  // the number to the width of an account id.
  for (int i = 1; i <= 6; ++i) log += fmt::format("{:012},r,AWS::EC2::Instance,{}\n{:012},r,AWS::S3::Bucket,1\n", i, i * 10, i);
  for (RowOrder order : {RowOrder::Total, RowOrder::Key}) {
    TableView view = viewBy(kByAccount, order);
    view.top = 2;
    const Report report = reportOf(log, view);
    ASSERT_EQ(report.table.rows.size(), 3u);
    // Accounts 5 and 6 are the biggest and are kept in either order; by total 6 comes first, by
    // key second.
    EXPECT_EQ(report.table.rows[order == RowOrder::Total ? 0 : 1].key[0], "000000000006");
    const ReportRow& other = report.table.rows.back();
    EXPECT_EQ(other.key[0], "other (4 accounts)");
    EXPECT_EQ(other.folded, 4u);
    // Accounts 1 to 4 have 10 + 20 + 30 + 40 instances and one bucket apiece.
    EXPECT_EQ(other.total.count, 100 + 4);
    EXPECT_EQ(report.table.total.total.count, 210 + 6) << "the total still adds up all rows";
  }
  TableView many = viewBy(kByAccount);
  // A limit equal to the number of rows leaves no rest, so no row for it is added.
  many.top = 6;
  EXPECT_EQ(reportOf(log, many).table.rows.size(), 6u) << "nothing to fold";
}

// The organization scenario in small: a failed count, an account without its role in one region
// and in every region, an account that could not be described.
constexpr std::string_view kIncompleteLog =
    "\"Failed to count AWS::EC2::Volume in account 111111111111, region eu-west-1: api error AccessDenied\"\n"
    "111111111111,eu-west-1,AWS::EC2::Volume,0\n"
    "111111111111,eu-west-1,AWS::EC2::Instance,4\n"
    "111111111111,us-east-1,AWS::EC2::Instance,1\n"
    "Failed to get credentials for account 222222222222 in region eu-west-1: api error AccessDenied\n"
    "222222222222,us-east-1,AWS::S3::Bucket,3\n"
    "Failed to get credentials for account 333333333333 in region eu-west-1: api error AccessDenied\n"
    "Failed to get credentials for account 333333333333 in region us-east-1: api error AccessDenied\n"
    "Failed to describe account 444444444444: api error Throttling\n"
    "Skipping excluded account: 555555555555\n";

TEST(ReportTest, MarksWhatWasNotCountedAndKeepsRowsForAccountsNotScanned) {
  const Report report = reportOf(std::string(kIncompleteLog), viewBy(kByAccount));
  const ReportTable& table = report.table;
  // The totals are 5, 3, 0 and 0, the last two in key order. The skipped account 555555555555 gets
  // no row.
  EXPECT_EQ(keys(table), (std::vector<std::vector<std::string>>{
                             {"111111111111"}, {"222222222222"}, {"333333333333"}, {"444444444444"}}));
  const ReportRow& partlyFailed = table.rows[0];
  EXPECT_EQ(partlyFailed.coverage, Coverage::Partial);
  EXPECT_TRUE(partlyFailed.cells[3].incomplete) << "Non-OS Disks: the volume count failed";
  EXPECT_FALSE(partlyFailed.cells[6].incomplete) << "Virtual Machines were counted";
  EXPECT_TRUE(partlyFailed.total.incomplete);
  const ReportRow& oneRegionMissing = table.rows[1];
  EXPECT_EQ(oneRegionMissing.coverage, Coverage::Partial);
  EXPECT_FALSE(oneRegionMissing.cells[0].incomplete) << "its buckets are counted in us-east-1, which was scanned";
  // Each other category holds a type that is counted region by region, so the missing eu-west-1
  // pair leaves it short.
  for (std::size_t i = 1; i < oneRegionMissing.cells.size(); ++i) EXPECT_TRUE(oneRegionMissing.cells[i].incomplete) << i;
  // One had no credentials in either region, the other could not be described; both keep a row
  // whose 0 is marked incomplete, so it does not read as a counted zero.
  for (const ReportRow* notScanned : {&table.rows[2], &table.rows[3]}) {
    EXPECT_EQ(notScanned->coverage, Coverage::None);
    EXPECT_EQ(notScanned->total, (Cell{.count = 0, .incomplete = true}));
  }
  EXPECT_TRUE(table.total.cells[3].incomplete);
  // 4 + 1 instances and 3 buckets.
  EXPECT_EQ(table.total.total.count, 8);

  const CoverageSummary& coverage = report.coverage;
  // The first account has a failed count and the second a missing pair, so both are partial; the
  // other two have nothing counted.
  EXPECT_EQ(coverage.accounts, (CoverageCounts{.complete = 0, .partial = 2, .none = 2}));
  // The undescribed account adds no pair, since the log names no region for it: the 3 are one of
  // 222222222222 and two of 333333333333.
  EXPECT_EQ(coverage.pairs, (CoverageCounts{.complete = 2, .partial = 1, .none = 3}));
  EXPECT_EQ(coverage.failedCounts, 1u);
  EXPECT_EQ(coverage.failedByType, (std::vector<FailedTypeCount>{{"AWS::EC2::Volume", 1}}));
  EXPECT_FALSE(coverage.complete());
}

TEST(ReportTest, ByRegionAndByPairTheMissingPairsMarkTheirRows) {
  const Report byRegion = reportOf(std::string(kIncompleteLog), viewBy(kByRegion));
  for (const ReportRow& row : byRegion.table.rows) {
    EXPECT_EQ(row.coverage, Coverage::Partial) << row.key[0] << ": every region lacks an undescribed account";
  }
  const Report byPair = reportOf(std::string(kIncompleteLog), viewBy(kByPair));
  std::map<std::vector<std::string>, Coverage> coverage;
  for (const ReportRow& row : byPair.table.rows) coverage[row.key] = row.coverage;
  // The undescribed account has no region to stand under, so its row has an empty one.
  EXPECT_EQ(coverage, (std::map<std::vector<std::string>, Coverage>{
                          {{"111111111111", "eu-west-1"}, Coverage::Partial},
                          {{"111111111111", "us-east-1"}, Coverage::Complete},
                          {{"222222222222", "eu-west-1"}, Coverage::None},
                          {{"222222222222", "us-east-1"}, Coverage::Complete},
                          {{"333333333333", "eu-west-1"}, Coverage::None},
                          {{"333333333333", "us-east-1"}, Coverage::None},
                          {{"444444444444", ""}, Coverage::None},
                      }));
}

// Buckets and ECR Public are counted in the us-east-1 scan alone: elsewhere they do not apply, and a
// pair that failed elsewhere leaves them whole; a failure in us-east-1 still marks them.
TEST(ReportTest, AccountWideCountsApplyToUsEast1AloneAndFailOnlyWithIt) {
  constexpr std::string_view kLog =
      "\"Failed to count AWS::S3::Bucket in account 111111111111, region us-east-1: api error AccessDenied\"\n"
      "111111111111,us-east-1,AWS::S3::Bucket,0\n"
      "111111111111,us-east-1,AWS::ECR::PublicRepository,2\n"
      "111111111111,eu-west-1,AWS::ECR::Repository,5\n"
      "111111111111,eu-west-1,AWS::EC2::Instance,4\n"
      "111111111111,ap-south-1,AWS::EC2::Instance,1\n"
      "Failed to get credentials for account 222222222222 in region eu-west-1: api error AccessDenied\n"
      "222222222222,us-east-1,AWS::S3::Bucket,3\n";
  constexpr std::size_t kBuckets = 0;
  constexpr std::size_t kImages = 7;
  const Cell notApplicable{.count = 0, .incomplete = false, .applicable = false};
  // Both returns give a ReportRow by value, so a missing key yields an empty row after the failure
  // is recorded.
  auto row = [](const ReportTable& table, std::vector<std::string> key) {
    for (const ReportRow& candidate : table.rows) {
      if (candidate.key == key) return candidate;
    }
    ADD_FAILURE() << "no row " << key[0];
    return ReportRow{};
  };

  const ReportTable byRegion = reportOf(std::string(kLog), viewBy(kByRegion)).table;
  EXPECT_EQ(row(byRegion, {"eu-west-1"}).cells[kBuckets], notApplicable);
  // The 5 are private repositories of 111111111111; the failed pair of 222222222222 may hold more,
  // hence the mark.
  EXPECT_EQ(row(byRegion, {"eu-west-1"}).cells[kImages], (Cell{.count = 5, .incomplete = true})) << "private ECR is regional";
  // The failed bucket count of 111111111111 contributes 0 beside the 3 of 222222222222, so 3 is a
  // lower bound.
  EXPECT_EQ(row(byRegion, {"us-east-1"}).cells[kBuckets], (Cell{.count = 3, .incomplete = true}));
  EXPECT_EQ(byRegion.total.cells[kBuckets], (Cell{.count = 3, .incomplete = true}));

  const ReportTable byPair = reportOf(std::string(kLog), viewBy(kByPair)).table;
  const ReportRow notScanned = row(byPair, {"222222222222", "eu-west-1"});
  EXPECT_EQ(notScanned.coverage, Coverage::None);
  // A scan of eu-west-1 would not have counted buckets, so the lost pair takes nothing from them;
  // the images it would have counted are marked.
  EXPECT_EQ(notScanned.cells[kBuckets], notApplicable);
  EXPECT_EQ(notScanned.cells[kImages], (Cell{.count = 0, .incomplete = true}));

  const ReportTable byAccount = reportOf(std::string(kLog), viewBy(kByAccount)).table;
  // The failed pair is in eu-west-1, so the 3 buckets counted in us-east-1 are the whole figure.
  EXPECT_EQ(row(byAccount, {"222222222222"}).cells[kBuckets], (Cell{.count = 3, .incomplete = false}));
  EXPECT_TRUE(row(byAccount, {"222222222222"}).cells[kImages].incomplete);

  const ReportTable byType = reportOf(std::string(kLog), viewBy(kByType)).table;
  // No count of public repositories failed in us-east-1, so 2 stands unmarked; instances are
  // counted in each region and lack the failed pair.
  EXPECT_EQ(row(byType, {"AWS::ECR::PublicRepository", "Container Registry Images"}).cells[0], (Cell{.count = 2, .incomplete = false}));
  EXPECT_EQ(row(byType, {"AWS::S3::Bucket", "Storage Buckets"}).cells[0], (Cell{.count = 3, .incomplete = true}));
  EXPECT_TRUE(row(byType, {"AWS::EC2::Instance", "Virtual Machines"}).cells[0].incomplete);

  // The added line records 0 buckets in eu-west-1, and that record is enough to make the cell
  // apply there.
  const ReportTable byRegionAndType =
      reportOf(std::string(kLog) + "111111111111,eu-west-1,AWS::S3::Bucket,0\n",
               viewBy({.account = false, .region = true, .type = true})).table;
  EXPECT_EQ(row(byRegionAndType, {"eu-west-1", "AWS::S3::Bucket", "Storage Buckets"}).cells[0], (Cell{.count = 0, .incomplete = false}))
      << "a count the log holds is shown, wherever it was made";

  TableView top = viewBy(kByRegion);
  top.top = 2;
  const ReportTable folded = reportOf(std::string(kLog), top).table;
  // The regions total 9, 5 and 1, so ap-south-1 is the row beyond the top 2. Folding a cell that
  // does not apply must not turn it into a counted 0.
  ASSERT_EQ(folded.rows.back().folded, 1u);
  EXPECT_EQ(folded.rows.back().cells[kBuckets], notApplicable) << "ap-south-1 alone is folded";
}

TEST(ReportTest, OrganizationNotListedMarksTheTotal) {
  // The quoted message spans several lines and its first line alone is kept. With no rows, the
  // total row is the one place left for the mark.
  const Report report = reportOf(
      "\"Unable to list accounts in the organization.\n\nTo scan an organization, the provided credentials must have "
      "the following permissions:\n  - organizations:ListAccounts\n\"\n");
  EXPECT_TRUE(report.table.rows.empty());
  EXPECT_TRUE(report.table.total.total.incomplete);
  EXPECT_EQ(report.coverage.organizationNotListed, "Unable to list accounts in the organization.");
}

TEST(ReportTest, AnInterruptedScanIsIncompleteAndMarksTheTotal) {
  const Report report = reportOf("111111111111,r,AWS::S3::Bucket,2\nScan interrupted: the run log is incomplete\n");
  EXPECT_TRUE(report.coverage.interrupted);
  EXPECT_FALSE(report.coverage.complete());
  EXPECT_TRUE(report.table.interrupted);
  // The 2 buckets were counted, but what the scan had not reached is unknown, so the sum is a
  // lower bound.
  EXPECT_EQ(report.table.total.total, (Cell{.count = 2, .incomplete = true}));
  EXPECT_EQ(report.table.rows[0].coverage, Coverage::Complete) << "nothing says which row is short";
}

TEST(ReportTest, ResourceTypesAreADimensionWithTheirCategoryAndOneCount) {
  const Report byType = reportOf(std::string(kTwoAccountsRunLog), viewBy(kByType));
  EXPECT_EQ(byType.table.keyHeaders, (std::vector<std::string>{"Resource type", "Category"}));
  EXPECT_EQ(byType.table.valueHeaders, (std::vector<std::string>{"Count"}));
  EXPECT_FALSE(byType.table.showsRowTotal());
  EXPECT_EQ(byType.table.rows[0].key, (std::vector<std::string>{"AWS::ECR::PublicRepository", "Container Registry Images"}));
  EXPECT_EQ(byType.table.rows[0].total.count, 10);
  std::map<std::string, std::int64_t> databases;
  for (const ReportRow& row : byType.table.rows) {
    // The type is the first key and the category the second, so tables and instances stay apart
    // though both are Databases.
    if (row.key[1] == "Databases") databases[row.key[0]] = row.cells[0].count;
  }
  EXPECT_EQ(databases, (std::map<std::string, std::int64_t>{{"AWS::DynamoDB::Table", 2}, {"AWS::RDS::DBInstance", 3}}));

  const Report byAccountType =
      reportOf(std::string(kIncompleteLog), viewBy({.account = true, .region = false, .type = true}));
  std::map<std::vector<std::string>, std::pair<std::int64_t, Coverage>> rows;
  for (const ReportRow& row : byAccountType.table.rows) rows[row.key] = {row.total.count, row.coverage};
  // The failed count keeps a row of 0 marked Partial, so it does not read as an account without
  // volumes.
  EXPECT_EQ(rows.at({"111111111111", "AWS::EC2::Volume", "Non-OS Disks"}), std::pair(std::int64_t{0}, Coverage::Partial));
  // An account with nothing counted has no type to name, so its one row leaves type and category
  // empty.
  EXPECT_EQ(rows.at({"333333333333", "", ""}), std::pair(std::int64_t{0}, Coverage::None));
}

TEST(ReportTest, NamesStandBesideTheirAccounts) {
  TableView view = viewBy(kByAccount);
  view.names = {{"111111111111", "Payments prod"}};
  const Report report = reportOf(std::string(kTwoAccountsRunLog), view);
  EXPECT_TRUE(report.table.names);
  // The first row is 111111111111 with a total of 44; the account that the names lack gets an
  // empty text, not its id.
  EXPECT_EQ(report.table.rows[0].name, "Payments prod");
  EXPECT_EQ(report.table.rows[1].name, "");
  EXPECT_FALSE(reportOf(std::string(kTwoAccountsRunLog), viewBy(kByRegion)).table.names);
}

TEST(ReportTest, UnknownTypesAreListedApartAndInNoRow) {
  const Report report = reportOf("111111111111,r,AWS::EC2::Instance,2\n111111111111,r,AWS::Foo::Bar,3\n222222222222,r,AWS::Foo::Bar,4\n");
  // The 3 and 4 of the unknown type are not in the total.
  EXPECT_EQ(report.table.total.total.count, 2);
  EXPECT_EQ(report.table.rows.size(), 2u) << "an account with unknown types alone still has its row";
  // The place is that of the first of its two records, and 3 + 4 = 7 is their sum.
  EXPECT_EQ(report.unknownTypes, (std::vector<UnknownResourceType>{{"AWS::Foo::Bar", "line 2", 2, 7}}));
}

TEST(ReportTest, RefusesSumsBeyondTheLargestCount) {
  // 9223372036854775807 is the largest signed 64-bit value, so 1 more overflows. The three logs
  // get there in one cell, in a row total over two categories whose cells each fit, and in the sum
  // of an unknown type, which is in no row.
  for (const char* log : {"111111111111,r,AWS::EC2::Instance,9223372036854775807\n222222222222,r,AWS::EC2::Instance,1\n",
                          "111111111111,r,AWS::EC2::Instance,9223372036854775807\n111111111111,r,AWS::S3::Bucket,1\n",
                          "111111111111,r,AWS::Foo::Bar,9223372036854775807\n222222222222,r,AWS::Foo::Bar,1\n"}) {
    auto report = buildReport(contentsOf(log), viewBy(kByRegion));
    // The error may be read only when there is no value, so the test stops here if the build
    // succeeded.
    ASSERT_FALSE(report.has_value()) << log;
    EXPECT_EQ(report.error().text(), "the counts add up to more than 9223372036854775807");
  }
}

}  // namespace
}  // namespace tv::report
