/*
 * Tests the sweep by what it writes and in which order. SweepFixture wires console, credentials
 * and scanners into one event list, so the tests can check that a progress line comes before its
 * scan. A second set-up, sweepWithConcurrency, runs the same nine pairs with different
 * concurrencies and returns all output for comparison, with the one-by-one run as the reference.
 * The last test swaps the process's standard output for a pipe to see when bytes really arrive.
 */
#include "scanner/org_scanner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "counter/diag_capture_for_tests.h"
#include "mocks.h"
#include "base/diag_log.h"

namespace tv {
namespace {

using ::testing::_;
using ::testing::Invoke;
using testing::MockCredentialsManager;
using testing::RecordingLogger;

// A resource scanner that notes its pair in the shared event list and adds to the totals.
class NotingScanner : public ResourceScannerInterface {
 public:
  // Keeps references to the event list and the totals, so both must outlive the scanner.
  NotingScanner(std::vector<std::string>& events, std::string pair, ResourceTotals& totals)
      : events_(events), pair_(std::move(pair)), totals_(totals) {}
  std::size_t Call() override {
    events_.push_back("scan " + pair_);
    // Unequal steps for the two fields make a mix-up visible: 4 scanned pairs must give vms=8 and
    // buckets=4.
    totals_.VirtualMachines += 2;
    totals_.Buckets += 1;
    return 0;
  }

 private:
  std::vector<std::string>& events_;
  std::string pair_;
  ResourceTotals& totals_;
};

// One sweep whose console, scanners and credentials all report into one ordered event list.
struct SweepFixture {
  std::vector<std::string> events;
  std::string out;  // every byte written to the console, totals table marked
  std::shared_ptr<MockCredentialsManager> credentials = std::make_shared<MockCredentialsManager>();
  std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();

  // The returned scanner's callbacks capture this fixture, so the fixture must outlive it and stay
  // where it is. Concurrency keeps its default of 1, which matters because the event list and
  // `out` are written without a lock.
  OrgScanner sweep(std::vector<std::string> accountIds, std::vector<std::string> regions) {
    OrgScanner s;
    s.CredentialsManager = credentials;
    for (auto& id : accountIds) {
      OrgAccount a;
      a.Id = id;
      s.OrgAccounts.push_back(a);
    }
    s.Logger = logger;
    s.Regions = std::move(regions);
    s.ScannerFactory = [this](const std::string& accountId, const std::string& region, const Credentials& creds,
                              Logger& log, ResourceTotals& totals) -> std::unique_ptr<ResourceScannerInterface> {
      // One pair at a time, the sweep hands its own logger through to the scanner, not a
      // stand-alone one per pair.
      EXPECT_EQ(&log, logger.get());
      // The key id is built from account and region, so credentials fetched for one pair and used
      // for another would fail here.
      EXPECT_EQ(creds.AccessKeyId, "ASIA-" + accountId + "-" + region);
      return std::make_unique<NotingScanner>(events, accountId + " " + region, totals);
    };
    s.Console.write = [this](std::string_view text) {
      out += text;
      events.push_back("print " + std::string(text));
    };
    s.Console.printTotals = [this](const ResourceTotals& t) {
      // The remaining fields are summed into one figure: other=0 shows that the sweep itself added
      // nothing to them.
      std::string table = fmt::format("[totals buckets={} vms={} other={}]", t.Buckets, t.VirtualMachines,
                                      t.ContainerHosts + t.ContainerRegistryImages + t.Databases + t.NonOsDisks +
                                          t.ServerlessContainers + t.ServerlessFunctions);
      out += table;
      events.push_back("print " + table);
    };
    return s;
  }

  // Sets the default answer alone. Tests add their own EXPECT_CALL for the number of calls, and an
  // expectation without an action falls back to this default.
  void credentialsSucceed() {
    ON_CALL(*credentials, CredentialsFor(_, _))
        .WillByDefault(Invoke([](const std::string& account, const std::string& region) -> Result<Credentials> {
          Credentials c;
          c.AccessKeyId = "ASIA-" + account + "-" + region;
          c.CanExpire = true;
          return c;
        }));
  }
};

// The text ends in a carriage return without a newline, so on a terminal each progress line
// overwrites the one before.
std::string progress(int n, int total) {
  return fmt::format("Quilldune - AWS Tallyvane Scan Progress: {} / {} ...\r", n, total);
}

TEST(OrgScannerTest, VisitsAccountByAccountAndAnnouncesEachPairBeforeScanningIt) {
  SweepFixture f;
  f.credentialsSucceed();
  EXPECT_CALL(*f.credentials, CredentialsFor(_, _)).Times(4);

  f.sweep({"111111111111", "222222222222"}, {"eu-west-1", "us-east-1"}).Call();

  // The whole list is compared, so an extra, missing or misplaced event fails the test. The totals
  // are those of 2 accounts times 2 regions: 4 buckets and 8 virtual machines.
  std::vector<std::string> expected = {
      "print " + progress(1, 4), "scan 111111111111 eu-west-1",
      "print " + progress(2, 4), "scan 111111111111 us-east-1",
      "print " + progress(3, 4), "scan 222222222222 eu-west-1",
      "print " + progress(4, 4), "scan 222222222222 us-east-1",
      "print \nScanned 2 AWS accounts.\n",  "print \n",
      "print [totals buckets=4 vms=8 other=0]",
  };
  EXPECT_EQ(f.events, expected);
  EXPECT_TRUE(f.logger->records.empty());
}

TEST(OrgScannerTest, SummaryCountsAccountsInTheList) {
  struct Case {
    std::vector<std::string> accounts;
    std::vector<std::string> regions;
    std::string out;
  };
  std::vector<Case> cases = {
      {{}, {"eu-west-1"}, "\nScanned 0 AWS accounts.\n\n[totals buckets=0 vms=0 other=0]"},
      {{"111111111111"}, {}, "\nScanned 1 AWS account.\n\n[totals buckets=0 vms=0 other=0]"},
      {{"111111111111"},
       {"eu-west-1", "us-east-1", "ap-south-1"},
       progress(1, 3) + progress(2, 3) + progress(3, 3) + "\nScanned 1 AWS account.\n\n[totals buckets=3 vms=6 other=0]"},
      // An account listed twice is scanned twice and counts twice.
      {{"111111111111", "111111111111"},
       {"eu-west-1"},
       progress(1, 2) + progress(2, 2) + "\nScanned 2 AWS accounts.\n\n[totals buckets=2 vms=4 other=0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    SweepFixture f;
    f.credentialsSucceed();
    // For an empty account or region list this is Times(0), which makes a single credentials call
    // an error.
    EXPECT_CALL(*f.credentials, CredentialsFor(_, _)).Times(static_cast<int>(c.accounts.size() * c.regions.size()));
    const ScanFailures failures = f.sweep(c.accounts, c.regions).Call();
    EXPECT_EQ(f.out, c.out);
    // No region to scan is no failure, even for an account that is then scanned nowhere.
    EXPECT_EQ(failures, (ScanFailures{.Accounts = c.accounts.size(), .Pairs = c.accounts.size() * c.regions.size()}));
  }
}

// The account that fails is listed first, so the scans of the second account show that the sweep
// went on after the failures.
TEST(OrgScannerTest, CredentialsFailureSkipsOnlyThatPair) {
  SweepFixture f;
  f.credentialsSucceed();
  // This expectation has no action of its own and so uses the succeeding default set above.
  EXPECT_CALL(*f.credentials, CredentialsFor("111111111111", _)).Times(2);
  EXPECT_CALL(*f.credentials, CredentialsFor("222222222222", _))
      .Times(2)
      .WillRepeatedly(Invoke([](const std::string&, const std::string& region) -> Result<Credentials> {
        // The region goes into the error text, which lets the expected records show that each
        // message belongs to its own pair.
        return std::unexpected(Error::wrap(Error("api error AccessDenied: no, " + region), "failed to assume role"));
      }));

  const ScanFailures failures = f.sweep({"222222222222", "111111111111"}, {"eu-west-1", "us-east-1"}).Call();

  // Both regions of 222222222222 fail, which makes 2 pairs and, as these are all its regions, 1
  // account.
  EXPECT_EQ(failures, (ScanFailures{.Accounts = 2, .Pairs = 4, .AccountsWithoutCredentials = 1, .PairsWithoutCredentials = 2}));
  std::vector<std::vector<std::string>> expected = {
      {"Failed to get credentials for account 222222222222 in region eu-west-1: failed to assume role: api error "
       "AccessDenied: no, eu-west-1"},
      {"Failed to get credentials for account 222222222222 in region us-east-1: failed to assume role: api error "
       "AccessDenied: no, us-east-1"},
  };
  EXPECT_EQ(f.logger->records, expected);
  // Progress counts pairs tried, not pairs scanned: it reaches 4 / 4 although 2 pairs add to the
  // totals.
  EXPECT_EQ(f.out, progress(1, 4) + progress(2, 4) + progress(3, 4) + progress(4, 4) +
                       "\nScanned 2 AWS accounts.\n\n[totals buckets=2 vms=4 other=0]");
  EXPECT_EQ(std::count_if(f.events.begin(), f.events.end(), [](const std::string& e) { return e.starts_with("scan "); }),
            2);
}

// A resource scanner that takes longer the earlier its pair comes, so that side by side the pairs
// finish in reverse order; it writes a failure message, a diagnostic and a count row.
class ReportingScanner : public ResourceScannerInterface {
 public:
  // Holds the logger it is handed, which side by side may be one for its pair and not the sweep's
  // own.
  ReportingScanner(std::string account, std::string region, int delayMs, Logger& log, ResourceTotals& totals)
      : account_(std::move(account)), region_(std::move(region)), delayMs_(delayMs), log_(log), totals_(totals) {}
  std::size_t Call() override {
    // The sleep comes before the first write, so the delays also decide the order in which
    // concurrent pairs produce their output.
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
    (void)log_.Logf("Failed to count AWS::ECS::Cluster in account {}, region {}: denied", account_, region_);
    diag::logf("Error counting AWS::ECS::Cluster: denied in {} {}", account_, region_);
    (void)log_.Log({account_, region_, "AWS::EC2::Instance", "2"});
    totals_.VirtualMachines += 2;
    // One failed count per scanned pair; the tally's FailedCounts must therefore equal the number
    // of pairs with credentials.
    return 1;
  }

 private:
  std::string account_, region_;
  int delayMs_;
  Logger& log_;
  ResourceTotals& totals_;
};

// Everything a sweep leaves behind, kept in separate fields so that a difference shows which
// channel lost its order or content.
struct SweepOutput {
  std::string console;
  std::vector<std::vector<std::string>> runLog;
  std::vector<std::string> diagnostics;
  ScanFailures failures;
};

// Builds a fresh sweep of 3 accounts and 3 regions for each call, so runs share no state and can
// differ by concurrency alone.
SweepOutput sweepWithConcurrency(std::size_t concurrency) {
  // NiceMock keeps gmock from warning about calls that have no EXPECT_CALL; this set-up checks
  // output, not call counts.
  auto credentials = std::make_shared<::testing::NiceMock<MockCredentialsManager>>();
  ON_CALL(*credentials, CredentialsFor(_, _))
      .WillByDefault(Invoke([](const std::string& account, const std::string& region) -> Result<Credentials> {
        // Covers an account that fails everywhere and one that fails in its last region, leaving 3
        // + 0 + 2 = 5 pairs to scan.
        if (account == "222222222222" || (account == "333333333333" && region == "ap-south-1")) {
          return std::unexpected(Error("failed to assume role: denied in " + region));
        }
        return Credentials{};
      }));
  auto logger = std::make_shared<RecordingLogger>();
  OrgScanner sweep;
  sweep.CredentialsManager = credentials;
  for (const char* id : {"111111111111", "222222222222", "333333333333"}) {
    OrgAccount a;
    a.Id = id;
    sweep.OrgAccounts.push_back(a);
  }
  sweep.Logger = logger;
  sweep.Regions = {"us-east-1", "eu-west-1", "ap-south-1"};
  // Atomic because the factory may run on several threads at once.
  std::atomic<int> built = 0;
  sweep.ScannerFactory = [&built](const std::string& accountId, const std::string& region, const Credentials&,
                                  Logger& log, ResourceTotals& totals) -> std::unique_ptr<ResourceScannerInterface> {
    // The first scanner built waits 40 ms, the second 35 and the fifth 20. The clamp to 0 would
    // first matter for a tenth scanner, whose delay would be -5.
    int delayMs = 40 - 5 * built.fetch_add(1);
    return std::make_unique<ReportingScanner>(accountId, region, std::max(delayMs, 0), log, totals);
  };
  SweepOutput output;
  sweep.Console.write = [&output](std::string_view text) { output.console += text; };
  sweep.Console.printTotals = [&output](const ResourceTotals& t) {
    output.console += fmt::format("[vms={}]", t.VirtualMachines);
  };
  sweep.Concurrency = concurrency;
  // Must exist before the sweep starts, as it collects the diagnostics written during it.
  testing::DiagCapture diagnostics;
  output.failures = sweep.Call();
  output.diagnostics = diagnostics.messages();
  output.runLog = logger->records;
  return output;
}

// Side by side, the sweep writes what it writes one pair at a time: progress lines, run-log
// records (credentials failures included) and diagnostics, in sweep order, the same totals and
// the same tally of what it missed.
TEST(OrgScannerTest, SideBySideWritesWhatOneByOneWrites) {
  SweepOutput oneByOne = sweepWithConcurrency(1);
  EXPECT_EQ(oneByOne.console, progress(1, 9) + progress(2, 9) + progress(3, 9) + progress(4, 9) + progress(5, 9) +
                                  progress(6, 9) + progress(7, 9) + progress(8, 9) + progress(9, 9) +
                                  "\nScanned 3 AWS accounts.\n\n[vms=10]");
  // Each scanned pair writes 2 records and each failed one 1: 5 * 2 + 4 = 14.
  ASSERT_EQ(oneByOne.runLog.size(), 14u);
  // The first account's 3 scanned pairs fill records 0 to 5, so the second account's first failure
  // is record 6.
  EXPECT_EQ(oneByOne.runLog[6], std::vector<std::string>{
                                    "Failed to get credentials for account 222222222222 in region us-east-1: failed to "
                                    "assume role: denied in us-east-1"});
  // Pairs without credentials have no scanner and so leave no diagnostic, just a run-log record.
  ASSERT_EQ(oneByOne.diagnostics.size(), 5u);
  // Every scanned pair had one failed count; 222222222222 had credentials nowhere, 333333333333 in two regions of three.
  EXPECT_EQ(oneByOne.failures, (ScanFailures{.Accounts = 3,
                                             .Pairs = 9,
                                             .AccountsWithoutCredentials = 1,
                                             .PairsWithoutCredentials = 4,
                                             .FailedCounts = 5}));
  // 2 and 4 leave pairs waiting for a free place, while 16 is more than the 9 pairs there are.
  for (std::size_t concurrency : {2, 4, 16}) {
    SCOPED_TRACE(concurrency);
    SweepOutput sideBySide = sweepWithConcurrency(concurrency);
    EXPECT_EQ(sideBySide.console, oneByOne.console);
    EXPECT_EQ(sideBySide.runLog, oneByOne.runLog);
    EXPECT_EQ(sideBySide.diagnostics, oneByOne.diagnostics);
    EXPECT_EQ(sideBySide.failures, oneByOne.failures);
  }
}

// Standard output to a pipe is fully buffered: the progress line must be flushed by the write
// itself, or it would not show until the sweep ends.
TEST(OrgScannerTest, StandardOutputWriterFlushesEachWrite) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Empties the buffer while standard output is still the real one; otherwise earlier text would
  // end up in the pipe and be read as part of the progress line.
  std::fflush(stdout);
  // Keeps the real standard output reachable, as the next call points its descriptor at the pipe.
  int saved = ::dup(STDOUT_FILENO);
  ::dup2(fds[1], STDOUT_FILENO);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);

  standardSweepConsole().write(progress(1, 2));
  char buffer[256];
  // Read before any further flush, so it sees just what the writer itself pushed out. The read end
  // is non-blocking: with nothing in the pipe this returns -1 instead of hanging the test.
  ssize_t n = ::read(fds[0], buffer, sizeof buffer);

  // Text still buffered goes to the pipe here, before the descriptor is switched back, and so does
  // not leak into the real output.
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(fds[0]);
  ::close(fds[1]);
  // Checked after the restore, because a failed ASSERT returns at once and would leave later tests
  // writing to the pipe. It also guards the cast below, where -1 would become a huge length.
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), progress(1, 2));
}

}  // namespace
}  // namespace tv
