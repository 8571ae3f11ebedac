#include "app/run.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "app/base_identity.h"
#include "app/concurrency_setting.h"
#include "app/flags.h"
#include "app/incomplete_scan_summary.h"
#include "app/open_file_limit.h"
#include "app/scan_duration.h"
#include "app/standard_streams.h"
#include "aws/config/load_config.h"
#include "aws/http/ca_bundle.h"
#include "clients/aws_clients.h"
#include "interfaces/arn_partition.h"
#include "cloudtrail/cloudtrail_checker.h"
#include "cloudtrail/trail_table.h"
#include "logger/csv_logger.h"
#include "managers/credentials_manager.h"
#include "managers/region_manager.h"
#include "managers/session_manager.h"
#include "scanner/org_detector.h"
#include "scanner/scanner.h"
#include "base/diag_log.h"
#include "base/environment.h"
#include "base/starting_state.h"
#include "utils/color_output.h"

namespace tv {
namespace {

constexpr const char* kRunLogName = "aws-tallyvane.csv";
// A run that completed but could not count everything it was to count.
constexpr int kIncompleteScanStatus = 3;

void printOut(std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stdout);
  (void)std::fflush(stdout);
}

void runTrailReport(const ClientConfig& defaultConfig, const ScanResult& scanResult) {
  const CloudTrailChecker checker = NewCloudTrailChecker(
      NewCloudTrailClient(defaultConfig), NewS3Client(defaultConfig), defaultConfig,
      [](const ClientConfig& config, const std::string& region) { return NewS3Client(config, region); });
  auto trails = checker.CheckCloudTrail(scanResult);
  if (!trails) diag::fatalf("Failed to check CloudTrail: {}", trails.error());
  PrintTable(*trails);
}

// The capacity log beside the run log, emptied now like the run log, and the scanner set to measure into it.
std::shared_ptr<Logger> openCapacityLog(Scanner& scanner) {
  auto opened = NewCSVLogger(kCapacityLogName);
  if (!opened) diag::fatalf("Failed to initialize capacity log: {}", opened.error());
  std::shared_ptr<Logger> log = std::move(*opened);
  scanner.MeasureCapacity(std::make_shared<CapacitySheet>(log));
  return log;
}

}  // namespace

int run(int argc, char** argv) {
  // First: the limits and signal handling the user started the tool with, before start-up changes
  // them; the commands the tool runs get them back.
  (void)processStartingState();
  if (auto guarded = guardStandardStreams(); !guarded) {
    diag::fatalf("Failed to prepare standard streams: {}", guarded.error());
  }
  initColorOutput();
  const Config config = parseFlags(argc, argv);
  // A bad setting is refused like a bad command line: before the run log is touched.
  const auto concurrency = concurrencySetting(processEnvironment());
  if (!concurrency) {
    diag::logf("{}", concurrency.error());
    return 2;
  }
  raiseOpenFileLimit();

  auto opened = NewCSVLogger(kRunLogName);
  if (!opened) diag::fatalf("Failed to initialize CSV logger: {}", opened.error());
  // From here a completed run closes the run log; a fatal diagnostic leaves it as written so far.
  const std::shared_ptr<Logger> runLog = std::move(*opened);

  auto loaded = aws::loadDefaultConfig();
  if (!loaded) diag::fatalf("Failed to load AWS configuration: {}", loaded.error());
  ClientConfig defaultConfig = std::move(*loaded);
  if (auto warning = aws::caBundleWarning(defaultConfig.ca_bundle)) diag::logf("{}", *warning);
  // Every client built from the default configuration signs with the run's base identity, which
  // becomes the start-up role once that has been assumed.
  const std::shared_ptr<BaseIdentity> baseIdentity = installBaseIdentity(defaultConfig);

  const std::shared_ptr<STSClient> stsClient = NewSTSClient(defaultConfig);
  // The member roles are assumed through the STS client of the default region, so their ARNs name
  // that region's partition.
  const auto credentialsManager = NewCredentialsManager(config.RoleName, stsClient, ArnPartition(defaultConfig.region));
  const auto sessionManager = NewSessionManager(
      stsClient, [&baseIdentity, &defaultConfig](const aws::sts::AssumeRoleRequest& request, const Credentials& assumed) {
        if (baseIdentity) adoptStartUpRole(*baseIdentity, defaultConfig, request, assumed);
      });

  const std::shared_ptr<EC2Client> ec2Client = NewEC2Client(defaultConfig);
  const auto regionManager = NewRegionManager(ec2Client);

  const std::shared_ptr<OrganizationsClient> orgClient = NewOrganizationsClient(defaultConfig);
  const auto orgDetector = NewOrgDetector(orgClient, runLog);

  OrgClientFactory orgClientFactory = [baseIdentity](const ClientConfig& cfg) {
    return NewOrganizationsClient(organizationsClientConfig(cfg, baseIdentity));
  };
  Scanner scanner = NewScanner(stsClient, sessionManager, regionManager, credentialsManager, orgDetector,
                               std::move(orgClientFactory), runLog);
  scanner.Concurrency = *concurrency;
  std::shared_ptr<Logger> capacityLog;
  if (config.Capacity) capacityLog = openCapacityLog(scanner);

  const auto start = std::chrono::steady_clock::now();
  Result<ScanResult> scanned;
  if (!config.AccountId.empty()) {
    printOut("Single account scan selected.\n");
    scanned = scanner.ScanSingleAccount(config);
  } else {
    printOut("Organization scan selected.\n");
    scanned = scanner.ScanOrganization(config);
  }
  if (!scanned) diag::fatalf("Failed to perform scan: {}", scanned.error());
  printOut(formatScanDuration(std::chrono::steady_clock::now() - start));

  if (config.Trail) runTrailReport(defaultConfig, *scanned);
  for (const std::string& line : incompleteScanSummary(scanned->Failures, kRunLogName)) diag::write(line);

  // A run log that lost records must not end in a silent success.
  if (auto closed = runLog->Close(); !closed) {
    diag::logf("Failed to write CSV log: {}", closed.error());
    return 1;
  }
  if (capacityLog) {
    if (auto closed = capacityLog->Close(); !closed) {
      diag::logf("Failed to write capacity log: {}", closed.error());
      return 1;
    }
  }
  return scanned->Failures.any() ? kIncompleteScanStatus : 0;
}

}  // namespace tv
