/*
 * Gives hand-made failure counters to incompleteScanSummary and compares the complete list of
 * lines, wording and order included. Each case also checks that ScanFailures::any agrees with
 * there being lines to print.
 */
#include "app/incomplete_scan_summary.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// Counters that a case does not name keep their defaults, and an empty list of lines stands for a
// complete scan.
struct SummaryCase {
  const char* name;
  ScanFailures failures;
  std::vector<std::string> lines;
};

TEST(IncompleteScanSummaryTest, SaysWhatWasMissedInExactNumbers) {
  // The file name in this line has to be the one passed to incompleteScanSummary in the loop
  // below.
  const std::string runLogLine = "Each failure is in the run log (aws-tallyvane.csv).";
  // The first case has totals but no failures and so expects silence. The numbers of the plural
  // case fit together: 5049 pairs are 297 accounts times 17, and the 34 pairs without credentials
  // are 2 accounts times 17. The cases with a single failure check the singular nouns.
  const std::vector<SummaryCase> cases = {
      {"a complete scan", ScanFailures{.Accounts = 297, .Pairs = 5049}, {}},
      {"a complete scan of nothing", ScanFailures{}, {}},
      {"every kind, plural",
       ScanFailures{.UndescribedAccounts = 3,
                    .Accounts = 297,
                    .Pairs = 5049,
                    .AccountsWithoutCredentials = 2,
                    .PairsWithoutCredentials = 34,
                    .FailedCounts = 58},
       {"Incomplete scan: 3 accounts of the organization could not be described and went unscanned, 2 of 297 "
        "accounts could not be scanned in any region, 34 of 5049 account-region pairs had no credentials and 58 "
        "counts failed; the totals leave them out.",
        runLogLine}},
      {"one account that could not be reached",
       ScanFailures{.Accounts = 1, .Pairs = 1, .AccountsWithoutCredentials = 1, .PairsWithoutCredentials = 1},
       {"Incomplete scan: 1 of 1 account could not be scanned in any region and 1 of 1 account-region pair had no "
        "credentials; the totals leave them out.",
        runLogLine}},
      {"failed counts alone", ScanFailures{.Accounts = 2, .Pairs = 4, .FailedCounts = 1},
       {"Incomplete scan: 1 count failed; the totals leave them out.", runLogLine}},
      {"failed sizes alone point to the capacity log", ScanFailures{.Accounts = 1, .Pairs = 2, .FailedSizes = 2},
       {"Incomplete scan: 2 sizes failed; the totals leave them out.",
        "Each failed size is in the capacity log (aws-tallyvane-capacity.csv)."}},
      {"failed counts and a failed size point to both logs",
       ScanFailures{.Accounts = 1, .Pairs = 2, .FailedCounts = 3, .FailedSizes = 1},
       {"Incomplete scan: 3 counts failed and 1 size failed; the totals leave them out.", runLogLine,
        "Each failed size is in the capacity log (aws-tallyvane-capacity.csv)."}},
      {"one account undescribed", ScanFailures{.UndescribedAccounts = 1, .Accounts = 5, .Pairs = 10},
       {"Incomplete scan: 1 account of the organization could not be described and went unscanned; the totals leave "
        "them out.",
        runLogLine}},
      {"the account list, with its cause",
       ScanFailures{.AccountListCause = "operation error Organizations: ListAccounts, dial tcp: connection refused"},
       {"Incomplete scan: the organization's account list could not be had, so no account was scanned: operation "
        "error Organizations: ListAccounts, dial tcp: connection refused"}},
  };
  for (const SummaryCase& c : cases) {
    // All cases run in one test, so a failure needs the case's name to be found.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(incompleteScanSummary(c.failures, "aws-tallyvane.csv"), c.lines);
    // run takes its exit status from any() and its messages from the summary, so a disagreement
    // would give an incomplete-scan status without explanation, or the reverse.
    EXPECT_EQ(c.failures.any(), !c.lines.empty());
  }
}

}  // namespace
}  // namespace tv
