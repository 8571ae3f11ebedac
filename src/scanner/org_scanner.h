#pragma once
// The account-region sweep: every account of a list and, within each account, every region of a
// list, one pair after the other. Each pair gets a progress line, the account's role credentials
// and one resource scanner; all scanners add to the sweep's one ResourceTotals, which the summary
// prints at the end.
//
// With a concurrency above 1, that many pairs are scanned side by side (side_by_side_sweep.h),
// and what the sweep writes is exactly what the one-pair-at-a-time sweep writes, in the same order.
//
// The sweep also keeps account of what it missed: the pairs without credentials, the accounts
// without credentials in any region and the counts that failed (ScanFailures).

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/aws_types.h"
#include "interfaces/credentials_manager.h"
#include "interfaces/logger.h"
#include "interfaces/organizations_client.h"
#include "interfaces/resource_totals.h"
#include "interfaces/sts_client.h"
#include "scanner/progress_reporter.h"
#include "scanner/resource_scanner_interface.h"
#include "scanner/scan_failures.h"

namespace tv {

// The sweep's console: its text and its totals table. Production output goes to standard output
// (standardSweepConsole), where a failed write ends the run (utils/standard_output.h); tests
// collect both in one place to compare bytes and order.
struct SweepConsole {
  ConsoleWriter write;
  std::function<void(const ResourceTotals&)> printTotals;
};

SweepConsole standardSweepConsole();

class OrgScanner {
 public:
  std::shared_ptr<tv::CredentialsManager> CredentialsManager;
  std::vector<OrgAccount> OrgAccounts;  // only Id is read
  std::shared_ptr<tv::Logger> Logger;
  std::vector<std::string> Regions;
  std::shared_ptr<tv::STSClient> STSClient;          // not used by the sweep
  std::shared_ptr<OrganizationsClient> OrgClient;    // not used by the sweep
  tv::ScannerFactory ScannerFactory;
  SweepConsole Console = standardSweepConsole();
  // How many pairs are scanned at once; 1 scans one pair after the other.
  std::size_t Concurrency = 1;

  // Runs the whole sweep and prints its summary; every pair is tried. Returns what the sweep
  // missed, with its scope.
  ScanFailures Call();

 private:
  // What one pair missed.
  struct PairMisses {
    bool noCredentials = false;
    std::size_t failedCounts = 0;
  };

  // Both fill `misses`, one entry per pair in sweep order.
  void sweepOneByOne(progressReporter& progress, ResourceTotals& totals, std::vector<PairMisses>& misses);
  void sweepSideBySide(progressReporter& progress, ResourceTotals& totals, std::vector<PairMisses>& misses);
  // Writes the pair's credentials failure, if any, to `log`, and hands `log` to its scanner.
  PairMisses scanOne(const OrgAccount& account, const std::string& region, ResourceTotals& totals, tv::Logger& log);
  ScanFailures tally(const std::vector<PairMisses>& misses) const;
  void printSummary(ResourceTotals totals);
};

}  // namespace tv
