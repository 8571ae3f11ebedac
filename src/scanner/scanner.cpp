/*
 * Takes a scan from the start of the session to the finished ScanResult, for one account or for an
 * organization. Both public scans begin in initializeScan, which gives up without a region, and
 * end in performScan, which builds one OrgScanner and calls it. Organization mode lists and
 * filters accounts in between, and hands what that step missed to performScan, which adds it to
 * the sweep's own tally. When Capacity is set, the resource scanners, the printing hook and
 * performScan all use that one sheet.
 */
#include "scanner/scanner.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "scanner/org_accounts_file.h"
#include "scanner/resource_scanner.h"
#include "base/diag_log.h"
#include "utils/account_filter.h"
#include "utils/capacity_table.h"
#include "utils/color_output.h"

namespace tv {

// The returned function keeps its own share of the sheet, so the sheet lives as long as the
// factory does; a null sheet is passed on as null.
tv::ScannerFactory resourceScannerFactory(std::shared_ptr<CapacitySheet> capacity) {
  return [capacity](const std::string& accountId, const std::string& region, const Credentials& credentials,
                    Logger& logger, ResourceTotals& totals) -> std::unique_ptr<ResourceScannerInterface> {
    return NewResourceScanner(accountId, region, credentials, logger, totals, capacity);
  };
}

void Scanner::MeasureCapacity(std::shared_ptr<CapacitySheet> sheet) {
  // The copy has to come before the move: the other way round Capacity would be null, and no
  // capacity table would be printed for the sizes measured.
  Capacity = sheet;
  ResourceScannerFactory = resourceScannerFactory(std::move(sheet));
}

Result<Scanner::ScanStart> Scanner::initializeScan(const Config& config) {
  auto [cfg, credentials] = SessionManager->InitializeSessionAndCredentials(config, *Logger);
  // The session call returns a plain pair and no error, so an empty region is what shows here that
  // the start failed.
  if (cfg.region.empty()) {
    diag::logf("Failed to initialize AWS session: empty region");
    diag::logf("Set a region: AWS_REGION (or AWS_DEFAULT_REGION) in the environment, -AWS_REGION on the command "
               "line, or region in the AWS profile");
    return fail("failed to initialize AWS session");
  }
  auto regions = RegionsManager->GetRegions(cfg, config.Region, *Logger);
  if (!regions) {
    diag::logf("Failed to get regions: {}", regions.error());
    // Wrapping puts the prefix before the cause and keeps its AWS error code for the caller.
    return std::unexpected(Error::wrap(std::move(regions).error(), "failed to get regions"));
  }
  return ScanStart{std::move(*regions), std::move(cfg), std::move(credentials)};
}

Result<ScanResult> Scanner::ScanSingleAccount(const Config& config) {
  TV_TRY_ASSIGN(ScanStart start, initializeScan(config));
  OrgAccount account;
  account.Id = config.AccountId;
  return performScan(start.cfg, start.credentials, std::move(start.regions), {std::move(account)}, config, {});
}

// A listing that failed leaves no account to filter or scan; the sweep still runs, over none.
Result<ScanResult> Scanner::ScanOrganization(const Config& config) {
  TV_TRY_ASSIGN(ScanStart start, initializeScan(config));
  Result<std::vector<OrgAccount>> listed = OrgDetector->ListAccounts();
  ScanFailures failures;
  if (!listed) failures.AccountListCause = listed.error().text();
  // This client serves the filter and the accounts file; the sweep asks the factory for another. A
  // null client ends the scan even when the listing has already failed.
  std::shared_ptr<OrganizationsClient> orgClient = OrgClientFactory(start.cfg);
  if (!orgClient) {
    diag::logf("orgClient is nil");
    return fail("orgClient is nil");
  }
  // The whole list is kept next to the filtered one because the accounts file also has rows for
  // accounts that are not swept.
  const std::vector<OrgAccount> listedAccounts = listed ? std::move(*listed) : std::vector<OrgAccount>{};
  accountFilter filter = NewAccountFilter(listedAccounts, orgClient, Logger, config.ExcludeAccounts);
  std::vector<OrgAccount> active = filter.FilterActiveAccounts();
  failures.UndescribedAccounts =
      static_cast<std::size_t>(std::ranges::count(filter.Outcomes(), AccountOutcome::DescriptionFailed));
  if (!AccountsFile.empty()) writeOrgAccountsFile(AccountsFile, listedAccounts, filter.States(), *orgClient);
  return performScan(start.cfg, start.credentials, std::move(start.regions), std::move(active), config,
                     std::move(failures));
}

std::optional<OrgScanner> Scanner::initializeOrgScanner(const ClientConfig& cfg, std::vector<OrgAccount> orgAccounts,
                                                        std::vector<std::string> regions) {
  std::shared_ptr<OrganizationsClient> orgClient = OrgClientFactory(cfg);
  if (!orgClient) {
    diag::logf("OrgClient is nil");
    return std::nullopt;
  }
  OrgScanner sweep;
  sweep.CredentialsManager = CredentialsManager;
  sweep.OrgAccounts = std::move(orgAccounts);
  sweep.Logger = Logger;
  sweep.Regions = std::move(regions);
  sweep.STSClient = STSClient;
  sweep.OrgClient = std::move(orgClient);
  sweep.ScannerFactory = ResourceScannerFactory;
  sweep.Console = Console;
  // Only the sweep's copy of the console is changed. The hook wraps the printTotals held in
  // Console, which stays as it was, so a second scan does not print the table twice.
  if (Capacity) {
    // The capacity table follows the totals table.
    sweep.Console.printTotals = [printTotals = Console.printTotals, write = Console.write,
                                 capacity = Capacity](const ResourceTotals& totals) {
      printTotals(totals);
      write("\n");
      write(capacityTableText(capacity->totals(), kCapacityLogName, colorOutputEnabled()));
    };
  }
  sweep.Concurrency = Concurrency;
  return sweep;
}

Result<ScanResult> Scanner::performScan(const ClientConfig& cfg, const Credentials& initialCredentials,
                                        std::vector<std::string> regions, std::vector<OrgAccount> orgAccounts,
                                        const Config& config, ScanFailures listingFailures) {
  // Accounts and regions go in as copies, as both are needed again after the sweep.
  std::optional<OrgScanner> sweep = initializeOrgScanner(cfg, orgAccounts, regions);
  if (!sweep) {
    diag::logf("Failed to initialize org scanner");
    return fail("failed to initialize org scanner");
  }
  ScanFailures failures = sweep->Call();
  if (Capacity) {
    std::vector<std::string> accountIds;
    // An account without an Id still gets an entry, an empty string, so the list matches the sweep
    // account for account.
    for (const OrgAccount& account : orgAccounts) accountIds.push_back(account.Id.value_or(""));
    Capacity->setSweepOrder(std::move(accountIds), regions);
    failures.FailedSizes = Capacity->failedSizes();
  }
  // These two fields come from before the sweep and are laid over its tally; nothing else in
  // listingFailures is used. A single-account scan passes an empty one, which leaves no cause and
  // 0.
  failures.AccountListCause = std::move(listingFailures.AccountListCause);
  failures.UndescribedAccounts = listingFailures.UndescribedAccounts;
  return ScanResult{cfg, initialCredentials, config, std::move(orgAccounts), std::move(failures)};
}

Scanner NewScanner(std::shared_ptr<STSClient> stsClient, std::shared_ptr<SessionManager> sessionManager,
                   std::shared_ptr<RegionsManager> regionsManager, std::shared_ptr<CredentialsManager> credentialsManager,
                   std::shared_ptr<OrgDetector> orgDetector, OrgClientFactory orgClientFactory,
                   std::shared_ptr<Logger> logger) {
  Scanner scanner;
  scanner.STSClient = std::move(stsClient);
  scanner.SessionManager = std::move(sessionManager);
  scanner.RegionsManager = std::move(regionsManager);
  scanner.CredentialsManager = std::move(credentialsManager);
  scanner.OrgDetector = std::move(orgDetector);
  scanner.OrgClientFactory = std::move(orgClientFactory);
  scanner.Logger = std::move(logger);
  // The default factory has no sheet. MeasureCapacity replaces whatever factory is set, so a
  // custom one must be set after it.
  scanner.ResourceScannerFactory = resourceScannerFactory();
  scanner.Console = standardSweepConsole();
  return scanner;
}

}  // namespace tv
