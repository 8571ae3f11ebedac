#include "scanner/org_scanner.h"

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mocks.h"

namespace tv {
namespace {

using ::testing::_;
using ::testing::Invoke;
using testing::MockCredentialsManager;
using testing::RecordingLogger;

// A resource scanner that notes its pair in the shared event list and adds to the totals.
class NotingScanner : public ResourceScannerInterface {
 public:
  NotingScanner(std::vector<std::string>& events, std::string pair, ResourceTotals& totals)
      : events_(events), pair_(std::move(pair)), totals_(totals) {}
  void Call() override {
    events_.push_back("scan " + pair_);
    totals_.VirtualMachines += 2;
    totals_.Buckets += 1;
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
      EXPECT_EQ(&log, logger.get());
      EXPECT_EQ(creds.AccessKeyId, "ASIA-" + accountId + "-" + region);
      return std::make_unique<NotingScanner>(events, accountId + " " + region, totals);
    };
    s.Console.write = [this](std::string_view text) {
      out += text;
      events.push_back("print " + std::string(text));
    };
    s.Console.printTotals = [this](const ResourceTotals& t) {
      std::string table = fmt::format("[totals buckets={} vms={} other={}]", t.Buckets, t.VirtualMachines,
                                      t.ContainerHosts + t.ContainerRegistryImages + t.Databases + t.NonOsDisks +
                                          t.ServerlessContainers + t.ServerlessFunctions);
      out += table;
      events.push_back("print " + table);
    };
    return s;
  }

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

std::string progress(int n, int total) {
  return fmt::format("Quilldune - AWS Tallyvane Scan Progress: {} / {} ...\r", n, total);
}

TEST(OrgScannerTest, VisitsAccountByAccountAndAnnouncesEachPairBeforeScanningIt) {
  SweepFixture f;
  f.credentialsSucceed();
  EXPECT_CALL(*f.credentials, CredentialsFor(_, _)).Times(4);

  f.sweep({"111111111111", "222222222222"}, {"eu-west-1", "us-east-1"}).Call();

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
    EXPECT_CALL(*f.credentials, CredentialsFor(_, _)).Times(static_cast<int>(c.accounts.size() * c.regions.size()));
    f.sweep(c.accounts, c.regions).Call();
    EXPECT_EQ(f.out, c.out);
  }
}

TEST(OrgScannerTest, CredentialsFailureSkipsOnlyThatPair) {
  SweepFixture f;
  f.credentialsSucceed();
  EXPECT_CALL(*f.credentials, CredentialsFor("111111111111", _)).Times(2);
  EXPECT_CALL(*f.credentials, CredentialsFor("222222222222", _))
      .Times(2)
      .WillRepeatedly(Invoke([](const std::string&, const std::string& region) -> Result<Credentials> {
        return std::unexpected(Error::wrap(Error("api error AccessDenied: no, " + region), "failed to assume role"));
      }));

  f.sweep({"222222222222", "111111111111"}, {"eu-west-1", "us-east-1"}).Call();

  std::vector<std::vector<std::string>> expected = {
      {"Failed to get credentials for account 222222222222 in region eu-west-1: failed to assume role: api error "
       "AccessDenied: no, eu-west-1"},
      {"Failed to get credentials for account 222222222222 in region us-east-1: failed to assume role: api error "
       "AccessDenied: no, us-east-1"},
  };
  EXPECT_EQ(f.logger->records, expected);
  EXPECT_EQ(f.out, progress(1, 4) + progress(2, 4) + progress(3, 4) + progress(4, 4) +
                       "\nScanned 2 AWS accounts.\n\n[totals buckets=2 vms=4 other=0]");
  EXPECT_EQ(std::count_if(f.events.begin(), f.events.end(), [](const std::string& e) { return e.starts_with("scan "); }),
            2);
}

// Standard output to a pipe is fully buffered: the progress line must be flushed by the write
// itself, or it would not show until the sweep ends.
TEST(OrgScannerTest, StandardOutputWriterFlushesEachWrite) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::fflush(stdout);
  int saved = ::dup(STDOUT_FILENO);
  ::dup2(fds[1], STDOUT_FILENO);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);

  writeToStdout(progress(1, 2));
  char buffer[256];
  ssize_t n = ::read(fds[0], buffer, sizeof buffer);

  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(fds[0]);
  ::close(fds[1]);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), progress(1, 2));
}

}  // namespace
}  // namespace tv
