/*
 * Runs one account-region sweep and turns it into a printed summary and a tally of what was
 * missed. Call sizes `misses`, lets one of the two sweep functions fill it through scanOne, then
 * prints and tallies. Scanners add to the totals by reference, while failures come back as return
 * values. Both sweeps and tally rely on the same index order, regions within accounts, so a change
 * to it must be made in all three.
 */
#include "scanner/org_scanner.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "scanner/side_by_side_sweep.h"
#include "utils/standard_output.h"
#include "utils/totals_table.h"

namespace tv {

SweepConsole standardSweepConsole() {
  return SweepConsole{printOrEndRun, [](const ResourceTotals& totals) { endRunIfLost(PrintTotals(totals)); }};
}

ScanFailures OrgScanner::Call() {
  ResourceTotals totals;
  // Sized before the sweep, so that side by side each pair assigns to its own existing element and
  // the vector never reallocates.
  std::vector<PairMisses> misses(OrgAccounts.size() * Regions.size());
  progressReporter progress = newProgressReporter(OrgAccounts.size(), Regions.size(), Console.write);
  if (Concurrency > 1) {
    sweepSideBySide(progress, totals, misses);
  } else {
    sweepOneByOne(progress, totals, misses);
  }
  printSummary(totals);
  return tally(misses);
}

void OrgScanner::sweepOneByOne(progressReporter& progress, ResourceTotals& totals, std::vector<PairMisses>& misses) {
  std::size_t index = 0;
  for (const OrgAccount& account : OrgAccounts) {
    for (const std::string& region : Regions) {
      progress.report();
      // Account a and region r land at a * Regions.size() + r: with 3 regions, the second account
      // fills entries 3 to 5.
      misses[index++] = scanOne(account, region, totals, *Logger);
    }
  }
}

// The progress line of a pair is printed when the pair's output is released, so it stands where
// the one-by-one sweep prints it: after everything of the pairs before, before everything of its own.
void OrgScanner::sweepSideBySide(progressReporter& progress, ResourceTotals& totals, std::vector<PairMisses>& misses) {
  // The pointers refer into OrgAccounts and Regions, so neither list may change until
  // scanSideBySide returns.
  std::vector<std::pair<const OrgAccount*, const std::string*>> pairs;
  for (const OrgAccount& account : OrgAccounts) {
    for (const std::string& region : Regions) pairs.emplace_back(&account, &region);
  }
  scanSideBySide(
      pairs.size(), Concurrency, *Logger,
      // Each pair writes its own entry of `misses`; they are read once every pair has been released.
      [this, &pairs, &misses](std::size_t index, tv::Logger& log, ResourceTotals& pairTotals) {
        misses[index] = scanOne(*pairs[index].first, *pairs[index].second, pairTotals, log);
      },
      [&progress](std::size_t) { progress.report(); }, totals);
}

OrgScanner::PairMisses OrgScanner::scanOne(const OrgAccount& account, const std::string& region,
                                           ResourceTotals& totals, tv::Logger& log) {
  const std::string accountId = account.Id.value_or("");
  auto credentials = CredentialsManager->CredentialsFor(accountId, region);
  if (!credentials) {
    (void)log.Logf("Failed to get credentials for account {} in region {}: {}", accountId, region,
                   credentials.error());
    return PairMisses{.noCredentials = true};
  }
  auto scanner = ScannerFactory(accountId, region, *credentials, log, totals);
  // A factory that returns null counts as a pair with nothing failed.
  return PairMisses{.failedCounts = scanner ? scanner->Call() : 0};
}

// `misses` runs account by account, each account's regions in order.
ScanFailures OrgScanner::tally(const std::vector<PairMisses>& misses) const {
  ScanFailures failures;
  failures.Accounts = OrgAccounts.size();
  failures.Pairs = misses.size();
  // With no regions `misses` is empty, so the loop ends before its step of 0 could matter.
  for (std::size_t first = 0; first < misses.size(); first += Regions.size()) {
    std::size_t withoutCredentials = 0;
    for (std::size_t index = first; index < first + Regions.size(); ++index) {
      if (misses[index].noCredentials) ++withoutCredentials;
      failures.FailedCounts += misses[index].failedCounts;
    }
    failures.PairsWithoutCredentials += withoutCredentials;
    // Equality means no region of this account gave credentials; 2 of 3 adds to the pairs alone.
    if (withoutCredentials == Regions.size()) ++failures.AccountsWithoutCredentials;
  }
  return failures;
}

void OrgScanner::printSummary(ResourceTotals totals) {
  if (OrgAccounts.size() == 1) {
    Console.write("\nScanned 1 AWS account.\n");
  } else {
    Console.write(fmt::format("\nScanned {} AWS accounts.\n", OrgAccounts.size()));
  }
  Console.write("\n");
  Console.printTotals(totals);
}

}  // namespace tv
