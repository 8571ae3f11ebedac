#include "app/run.h"

#include <chrono>
#include <memory>
#include <string_view>
#include <utility>

#include "app/base_identity.h"
#include "app/concurrency_setting.h"
#include "app/flags.h"
#include "app/incomplete_scan_summary.h"
#include "app/interrupt_watch.h"
#include "app/interruptible_run_log.h"
#include "app/open_file_limit.h"
#include "app/scan_duration.h"
#include "app/standard_streams.h"
#include "aws/config/load_config.h"
#include "aws/http/ca_bundle.h"
#include "clients/aws_clients.h"
#include "interfaces/arn_partition.h"
#include "cloudtrail/cloudtrail_checker.h"
#include "cloudtrail/trail_table.h"
#include "logger/accounts_file.h"
#include "logger/capacity_log.h"
#include "logger/csv_logger.h"
#include "managers/credentials_manager.h"
#include "managers/region_manager.h"
#include "managers/session_manager.h"
#include "scanner/capacity_sheet.h"
#include "scanner/org_detector.h"
#include "scanner/scanner.h"
#include "base/diag_log.h"
#include "base/environment.h"
#include "base/starting_state.h"
#include "utils/color_output.h"
#include "utils/standard_output.h"

namespace tv {
namespace {

constexpr const char* kRunLogName = "aws-tallyvane.csv";
// A run that completed but could not count everything it was to count.
constexpr int kIncompleteScanStatus = 3;

void runTrailReport(const ClientConfig& defaultConfig, const ScanResult& scanResult) {
  const CloudTrailChecker checker = NewCloudTrailChecker(
      NewCloudTrailClient(defaultConfig), NewS3Client(defaultConfig), defaultConfig,
      [](const ClientConfig& config, const std::string& region) { return NewS3Client(config, region); });
  auto trails = checker.CheckCloudTrail(scanResult);
  if (!trails) diag::fatalf("Failed to check CloudTrail: {}", trails.error());
  endRunIfLost(PrintTable(*trails));
}

}  // namespace

int run(int argc, char** argv) {
  // First: the limits and signal handling the user started the tool with, before start-up changes
  // them; the commands the tool runs get them back.
  (void)processStartingState();
  if (auto guarded = guardStandardStreams(); !guarded) {
    diag::fatalf("Failed to prepare standard streams: {}", guarded.error());
  }
  // Before any other thread starts, as the watch requires.
  const auto interrupts = InterruptWatch::start();
  if (!interrupts) diag::fatalf("Failed to prepare signal handling: {}", interrupts.error());
  initColorOutput();
  const Config config = parseFlags(argc, argv);
  // Whatever can refuse the run does so before the run log is touched, which keeps the log of an
  // earlier run: a bad setting is refused like a bad command line, and a configuration chain that
  // cannot be loaded (its files, its profile, the credential source it names) ends the run.
  const auto concurrency = concurrencySetting(processEnvironment());
  if (!concurrency) {
    diag::logf("{}", concurrency.error());
    return 2;
  }
  auto loaded = aws::loadDefaultConfig();
  if (!loaded) diag::fatalf("Failed to load AWS configuration: {}", loaded.error());
  ClientConfig defaultConfig = std::move(*loaded);
  if (auto warning = aws::caBundleWarning(defaultConfig.ca_bundle)) diag::logf("{}", *warning);
  raiseOpenFileLimit();

  // The capacity log beside a run log is that run's or none: an earlier run's goes before this
  // run's log is started, and one that cannot be removed keeps the earlier run's log too.
  if (auto removed = removeCapacityLog(kCapacityLogName); !removed) {
    diag::fatalf("Failed to remove the capacity log of an earlier run: {}", removed.error());
  }
  auto opened = NewCSVLogger(kRunLogName);
  if (!opened) diag::fatalf("Failed to initialize CSV logger: {}", opened.error());
  // From here a completed run closes the run log; a fatal diagnostic leaves it as written so far,
  // and an interrupted run ends it with a record that says so.
  const auto runLog = std::make_shared<InterruptibleRunLog>(std::move(*opened));
  (*interrupts)->onInterrupt([runLog] { runLog->markInterrupted(); });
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
  scanner.AccountsFile = kAccountsFileName;
  // Output lost before the sweep has written its last pair leaves a run log that a reader must not
  // take for a whole one: the log is marked as the log of an interrupted scan, then the run ends.
  const ConsoleWriter printOrMarkAndEndRun = [runLog](std::string_view text) {
    const Status written = writeStandardOutput(text);
    if (!written) runLog->markInterrupted();
    endRunIfLost(written);
  };
  scanner.Console.write = printOrMarkAndEndRun;
  std::shared_ptr<CapacitySheet> capacity;
  if (config.Capacity) {
    capacity = std::make_shared<CapacitySheet>();
    scanner.MeasureCapacity(capacity);
  }

  const auto start = std::chrono::steady_clock::now();
  Result<ScanResult> scanned;
  if (!config.AccountId.empty()) {
    printOrMarkAndEndRun("Single account scan selected.\n");
    scanned = scanner.ScanSingleAccount(config);
  } else {
    printOrMarkAndEndRun("Organization scan selected.\n");
    scanned = scanner.ScanOrganization(config);
  }
  if (!scanned) diag::fatalf("Failed to perform scan: {}", scanned.error());
  printOrEndRun(formatScanDuration(std::chrono::steady_clock::now() - start));

  if (config.Trail) runTrailReport(defaultConfig, *scanned);
  for (const std::string& line : incompleteScanSummary(scanned->Failures, kRunLogName)) diag::write(line);

  // Written whole before the run log is closed: a run log that reads complete has its capacity
  // log beside it, and a run interrupted before this point has none.
  if (capacity) {
    if (auto written = writeCapacityLog(kCapacityLogName, capacity->logText()); !written) {
      diag::logf("Failed to write capacity log: {}", written.error());
      (void)runLog->Close();
      return 1;
    }
  }
  // A run log that lost records must not end in a silent success.
  if (auto closed = runLog->Close(); !closed) {
    diag::logf("Failed to write CSV log: {}", closed.error());
    return 1;
  }
  return scanned->Failures.any() ? kIncompleteScanStatus : 0;
}

}  // namespace tv
