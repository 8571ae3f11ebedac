#include "scanner/org_scanner.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "scanner/side_by_side_sweep.h"
#include "utils/totals_table.h"

namespace tv {

SweepConsole standardSweepConsole() {
  return SweepConsole{writeToStdout, [](const ResourceTotals& totals) { PrintTotals(totals); }};
}

void OrgScanner::Call() {
  ResourceTotals totals;
  progressReporter progress = newProgressReporter(OrgAccounts.size(), Regions.size(), Console.write);
  if (Concurrency > 1) {
    sweepSideBySide(progress, totals);
  } else {
    sweepOneByOne(progress, totals);
  }
  printSummary(totals);
}

void OrgScanner::sweepOneByOne(progressReporter& progress, ResourceTotals& totals) {
  for (const OrgAccount& account : OrgAccounts) {
    for (const std::string& region : Regions) {
      progress.report();
      scanOne(account, region, totals, *Logger);
    }
  }
}

// The progress line of a pair is printed when the pair's output is released, so it stands where
// the one-by-one sweep prints it: after everything of the pairs before, before everything of its own.
void OrgScanner::sweepSideBySide(progressReporter& progress, ResourceTotals& totals) {
  std::vector<std::pair<const OrgAccount*, const std::string*>> pairs;
  for (const OrgAccount& account : OrgAccounts) {
    for (const std::string& region : Regions) pairs.emplace_back(&account, &region);
  }
  scanSideBySide(
      pairs.size(), Concurrency, *Logger,
      [this, &pairs](std::size_t index, tv::Logger& log, ResourceTotals& pairTotals) {
        scanOne(*pairs[index].first, *pairs[index].second, pairTotals, log);
      },
      [&progress](std::size_t) { progress.report(); }, totals);
}

void OrgScanner::scanOne(const OrgAccount& account, const std::string& region, ResourceTotals& totals,
                         tv::Logger& log) {
  const std::string accountId = account.Id.value_or("");
  auto credentials = CredentialsManager->CredentialsFor(accountId, region);
  if (!credentials) {
    (void)log.Logf("Failed to get credentials for account {} in region {}: {}", accountId, region,
                   credentials.error());
    return;
  }
  if (auto scanner = ScannerFactory(accountId, region, *credentials, log, totals)) scanner->Call();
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
