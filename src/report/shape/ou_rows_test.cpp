/*
 * Checks how accounts gather into rows by OU, how the OU path is shown beside or within an
 * account's key, and what the accounts file adds to the coverage. The tests run one log through
 * ouView(), whose directory knows three of the log's four accounts, and compare some results with
 * views that have no directory. ouRowSummaries() cuts rows down to key, total and coverage for
 * comparison.
 */
#include <gtest/gtest.h>

#include "report_contents.h"
#include "report/shape/ou_label.h"

namespace tv::report {
namespace {

constexpr Dimensions kByOu{.account = false, .region = false, .type = false, .ou = true};

// Four accounts: two in one OU, one under the root, one the accounts file does not list; one
// account's pair could not be scanned.
constexpr std::string_view kOuRunLog =
    "111111111111,us-east-1,AWS::S3::Bucket,3\n"
    "222222222222,us-east-1,AWS::S3::Bucket,4\n"
    "222222222222,eu-west-1,AWS::EC2::Instance,2\n"
    "333333333333,us-east-1,AWS::S3::Bucket,1\n"
    "444444444444,us-east-1,AWS::S3::Bucket,8\n"
    "Failed to get credentials for account 111111111111 in region eu-west-1: api error AccessDenied\n";

TableView ouView(Dimensions dimensions) {
  TableView view = viewBy(dimensions, RowOrder::Key);
  view.accounts.read = true;
  // The r- id makes the third account Root although its path is empty; 444444444444 has no entry
  // and becomes unknown.
  view.accounts.entries = {{"111111111111", {.name = "a", .ouId = "ou-1", .ouPath = "Sales / EU"}},
                           {"222222222222", {.name = "b", .ouId = "ou-1", .ouPath = "Sales / EU"}},
                           {"333333333333", {.name = "c", .ouId = "r-1", .ouPath = ""}}};
  // None of these accounts is in the run log, so they show in the coverage alone.
  view.accounts.inactive = {{"555555555555", "SUSPENDED"}, {"666666666666", "PENDING_CLOSURE"}, {"777777777777", "SUSPENDED"}};
  return view;
}

struct RowSummary {
  std::vector<std::string> key;
  std::int64_t total = 0;
  Coverage coverage = Coverage::Complete;
  bool operator==(const RowSummary&) const = default;
};

std::vector<RowSummary> ouRowSummaries(const ReportTable& table) {
  std::vector<RowSummary> out;
  for (const ReportRow& row : table.rows) out.push_back({row.key, row.total.count, row.coverage});
  return out;
}

TEST(OuRowsTest, SumsAccountsPerOuPathWithRootAndUnknownRowsAndKeepsTheTotal) {
  const Report byOu = reportOf(std::string(kOuRunLog), ouView(kByOu));
  EXPECT_EQ(byOu.table.keyHeaders, std::vector<std::string>{"OU path"});
  // Sales / EU adds 3 + 4 + 2 = 9 and is Partial because the eu-west-1 pair of 111111111111 had no
  // credentials.
  EXPECT_EQ(ouRowSummaries(byOu.table), (std::vector<RowSummary>{{{"(unknown)"}, 8, Coverage::Complete},
                                                            {{"Root"}, 1, Coverage::Complete},
                                                            {{"Sales / EU"}, 9, Coverage::Partial}}));
  // Grouping must not lose or double an account: both views add up to 18.
  EXPECT_EQ(byOu.table.total.total.count, reportOf(std::string(kOuRunLog), viewBy(kByAccount)).table.total.total.count);
  EXPECT_FALSE(byOu.table.names);

  Dimensions ouRegion = kByOu;
  ouRegion.region = true;
  const Report byOuRegion = reportOf(std::string(kOuRunLog), ouView(ouRegion));
  // With the region as a key the missing pair marks the eu-west-1 row alone; us-east-1 holds 3 + 4
  // = 7 and stays Complete.
  EXPECT_EQ(ouRowSummaries(byOuRegion.table), (std::vector<RowSummary>{{{"(unknown)", "us-east-1"}, 8, Coverage::Complete},
                                                                  {{"Root", "us-east-1"}, 1, Coverage::Complete},
                                                                  {{"Sales / EU", "eu-west-1"}, 2, Coverage::Partial},
                                                                  {{"Sales / EU", "us-east-1"}, 7, Coverage::Complete}}));
}

TEST(OuRowsTest, RowsByAccountCarryTheOuPathAndByAccountAndOuItIsAKey) {
  const Report byAccount = reportOf(std::string(kOuRunLog), ouView(kByAccount));
  EXPECT_TRUE(byAccount.table.ouPaths);
  std::map<std::string, std::optional<std::string>> paths;
  for (const ReportRow& row : byAccount.table.rows) paths[row.key[0]] = row.ouPath;
  // The account without an entry has no path here, where a row by OU would say (unknown).
  EXPECT_EQ(paths, (std::map<std::string, std::optional<std::string>>{
                       {"111111111111", "Sales / EU"}, {"222222222222", "Sales / EU"}, {"333333333333", "Root"},
                       {"444444444444", std::nullopt}}));

  Dimensions accountOu = kByAccount;
  accountOu.ou = true;
  const Report keyed = reportOf(std::string(kOuRunLog), ouView(accountOu));
  EXPECT_FALSE(keyed.table.ouPaths);
  EXPECT_EQ(keyed.table.keyHeaders, (std::vector<std::string>{"Account", "OU path"}));
  // Rows are in key order, so the unlisted account comes last.
  EXPECT_EQ(keyed.table.rows.back().key, (std::vector<std::string>{"444444444444", std::string(kUnknownOuLabel)}));

  // Without an accounts file nothing of it shows.
  EXPECT_FALSE(reportOf(std::string(kOuRunLog), viewBy(kByAccount)).table.ouPaths);
}

TEST(OuRowsTest, TheCoverageCountsTheInactiveAccountsByStateAndTheAccountsWithoutAnEntry) {
  const Report report = reportOf(std::string(kOuRunLog), ouView(kByOu));
  // Two SUSPENDED and one PENDING_CLOSURE come from the inactive list; the one account without an
  // entry is 444444444444.
  EXPECT_EQ(report.coverage.accountsFile,
            (AccountsFileCoverage{.read = true, .suspended = 2, .closing = 1, .otherInactive = 0, .withoutEntry = 1}));
  // A directory that was not read leaves the fields at their defaults, so the four accounts are
  // not reported as missing from it.
  EXPECT_EQ(reportOf(std::string(kOuRunLog), viewBy(kByOu)).coverage.accountsFile, AccountsFileCoverage{});
}

TEST(OuRowsTest, TopFoldsOusUnderTheirOwnNoun) {
  TableView view = ouView(kByOu);
  view.top = 1;
  const Report report = reportOf(std::string(kOuRunLog), view);
  // Sales / EU with 9 is kept even though the view sorts by key, and the other two rows become
  // one.
  ASSERT_EQ(report.table.rows.size(), 2u);
  EXPECT_EQ(report.table.rows[1].key[0], "other (2 OUs)");
}

}  // namespace
}  // namespace tv::report
