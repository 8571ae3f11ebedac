#pragma once
// The two scan modes. Both start the session and resolve the regions, then differ only in the
// account list: the one command-line account, or the organization's active accounts. Both end in
// one sweep (OrgScanner) and report what was scanned.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "interfaces/aws_types.h"
#include "interfaces/credentials_manager.h"
#include "interfaces/logger.h"
#include "interfaces/org_detector.h"
#include "interfaces/organizations_client.h"
#include "interfaces/regions_manager.h"
#include "interfaces/session_manager.h"
#include "interfaces/sts_client.h"
#include "scanner/capacity_sheet.h"
#include "scanner/org_scanner.h"
#include "scanner/resource_scanner_interface.h"
#include "scanner/scan_failures.h"
#include "scanner/scan_result.h"
#include "base/error.h"

namespace tv {

// Builds an Organizations client from the scan's configuration; may return none.
using OrgClientFactory = std::function<std::shared_ptr<OrganizationsClient>(const ClientConfig& cfg)>;

// The scanner factory of every sweep: a ResourceScanner for the pair, which loads its own
// configuration, and measures sizes into `capacity` when there is one.
tv::ScannerFactory resourceScannerFactory(std::shared_ptr<CapacitySheet> capacity = nullptr);

class Scanner {
 public:
  std::shared_ptr<tv::STSClient> STSClient;
  std::shared_ptr<tv::SessionManager> SessionManager;
  std::shared_ptr<tv::RegionsManager> RegionsManager;
  std::shared_ptr<tv::CredentialsManager> CredentialsManager;
  std::shared_ptr<tv::OrgDetector> OrgDetector;
  tv::OrgClientFactory OrgClientFactory;
  std::shared_ptr<tv::Logger> Logger;

  // What the sweep is given to build resource scanners and to print with; tests replace them.
  tv::ScannerFactory ResourceScannerFactory;
  SweepConsole Console;
  // How many account-region pairs the sweep scans at once (1: one after the other).
  std::size_t Concurrency = 1;
  // Where the sizes go when they are measured (-CAPACITY); none measures nothing. Set with
  // MeasureCapacity, which gives the resource scanners the sheet too.
  std::shared_ptr<CapacitySheet> Capacity;

  void MeasureCapacity(std::shared_ptr<CapacitySheet> sheet);
  // Where organization mode writes its accounts file before the sweep (scanner/org_accounts_file.h);
  // empty: nowhere.
  std::string AccountsFile;

  // Scans the account config.AccountId, whatever its status and even when it is excluded.
  Result<ScanResult> ScanSingleAccount(const Config& config);
  // Scans the organization's active accounts that are not excluded. A listing that fails, or an
  // account that cannot be described, is no error of the scan: the result's Failures tell of it.
  Result<ScanResult> ScanOrganization(const Config& config);

 private:
  struct ScanStart {
    std::vector<std::string> regions;
    ClientConfig cfg;
    Credentials credentials;
  };

  Result<ScanStart> initializeScan(const Config& config);
  std::optional<OrgScanner> initializeOrgScanner(const ClientConfig& cfg, std::vector<OrgAccount> orgAccounts,
                                                 std::vector<std::string> regions);
  Result<ScanResult> performScan(const ClientConfig& cfg, const Credentials& initialCredentials,
                                 std::vector<std::string> regions, std::vector<OrgAccount> orgAccounts,
                                 const Config& config, ScanFailures listingFailures);
};

Scanner NewScanner(std::shared_ptr<STSClient> stsClient, std::shared_ptr<SessionManager> sessionManager,
                   std::shared_ptr<RegionsManager> regionsManager, std::shared_ptr<CredentialsManager> credentialsManager,
                   std::shared_ptr<OrgDetector> orgDetector, OrgClientFactory orgClientFactory,
                   std::shared_ptr<Logger> logger);

}  // namespace tv
