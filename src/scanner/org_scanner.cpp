#include "scanner/org_scanner.h"

#include <fmt/format.h>

#include "utils/totals_table.h"

namespace tv {

SweepConsole standardSweepConsole() {
  return SweepConsole{writeToStdout, [](const ResourceTotals& totals) { PrintTotals(totals); }};
}

void OrgScanner::Call() {
  ResourceTotals totals;
  progressReporter progress = newProgressReporter(OrgAccounts.size(), Regions.size(), Console.write);
  for (const OrgAccount& account : OrgAccounts) {
    for (const std::string& region : Regions) {
      progress.report();
      scanOne(account, region, totals);
    }
  }
  printSummary(totals);
}

void OrgScanner::scanOne(const OrgAccount& account, const std::string& region, ResourceTotals& totals) {
  const std::string accountId = account.Id.value_or("");
  auto credentials = CredentialsManager->CredentialsFor(accountId, region);
  if (!credentials) {
    (void)Logger->Logf("Failed to get credentials for account {} in region {}: {}", accountId, region,
                       credentials.error());
    return;
  }
  if (auto scanner = ScannerFactory(accountId, region, *credentials, *Logger, totals)) scanner->Call();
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
