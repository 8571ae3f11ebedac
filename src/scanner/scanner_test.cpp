/*
 * Runs both scan modes of Scanner against mocks and checks the result, the console text, the log
 * and the diagnostics. ScannerFixture owns the mocks and the recorders, and its scanner() returns
 * a Scanner whose factories and console write back into the fixture, so the fixture has to outlive
 * it. A test sets up config, then the session and region answers, then orgClients in the order the
 * factory is to hand them out, and scans last. No real resource is counted: CountingScanner adds
 * one database for each pair, so the printed total is the number of pairs scanned.
 */
#include "scanner/scanner.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mocks.h"

namespace tv {
namespace {

using ::testing::_;
using ::testing::InSequence;
using ::testing::Invoke;
using ::testing::Return;
using testing::MockCredentialsManager;
using testing::MockOrganizationsClient;
using testing::MockOrgDetector;
using testing::MockRegionsManager;
using testing::MockSessionManager;
using testing::MockSTSClient;
using testing::RecordingLogger;
namespace org = aws::organizations;

class CountingScanner : public ResourceScannerInterface {
 public:
  explicit CountingScanner(ResourceTotals& totals) : totals_(totals) {}
  std::size_t Call() override {
    // A plain addition with no lock is enough because the tests leave Concurrency at 1, so pairs
    // are scanned one after the other.
    totals_.Databases += 1;
    return 0;
  }

 private:
  ResourceTotals& totals_;
};

// Fields other than the Id and the status stay unset. The tests compare whole OrgAccount values,
// so an expected account has to be built the same way as the one the mock returned.
OrgAccount orgAccount(std::string id, std::string status = "ACTIVE") {
  OrgAccount a;
  a.Id = std::move(id);
  a.Status = std::move(status);
  return a;
}

Credentials startupCredentials() {
  Credentials c;
  // The key id is a marker: the single-account test looks for it in the result to see that the
  // start-up credentials came through.
  c.AccessKeyId = "ASIASTARTUP";
  c.CanExpire = true;
  return c;
}

// Diagnostic lines without their time stamps.
std::vector<std::string> diagnosticMessages(const std::string& captured) {
  std::vector<std::string> messages;
  // A line matches only with a full time stamp in front and a newline at its end; other text on
  // stderr is passed over. Group 1 is the message after the stamp.
  static const std::regex line(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ([^\n]*)\n)");
  for (std::sregex_iterator it(captured.begin(), captured.end(), line), end; it != end; ++it) {
    messages.push_back((*it)[1]);
  }
  return messages;
}

// Kept apart from the gtest class so that the failure test can make a new one for each case. The
// callbacks it hands out capture its address, so it must not be copied or moved once they are set.
struct ScannerFixture {
  std::shared_ptr<MockSTSClient> sts = std::make_shared<MockSTSClient>();
  std::shared_ptr<MockSessionManager> session = std::make_shared<MockSessionManager>();
  std::shared_ptr<MockRegionsManager> regions = std::make_shared<MockRegionsManager>();
  // A NiceMock, because most tests rely on its default answer and set no expectation; a plain mock
  // would print a warning for each such call.
  std::shared_ptr<::testing::NiceMock<MockCredentialsManager>> credentials =
      std::make_shared<::testing::NiceMock<MockCredentialsManager>>();
  std::shared_ptr<MockOrgDetector> detector = std::make_shared<MockOrgDetector>();
  std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
  // What the org client factory hands out, one per call; null entries stand for "none".
  std::vector<std::shared_ptr<OrganizationsClient>> orgClients;
  std::vector<ClientConfig> factoryConfigs;
  std::vector<std::string> scannedPairs;
  std::string out;

  ClientConfig scanConfig;
  Config config;

  ScannerFixture() {
    // The region must not be empty, or initializeScan stops before it asks for regions. The
    // profile is a marker by which tests recognize this configuration further on.
    scanConfig.region = "eu-west-1";
    scanConfig.profile = "scan";
    config.Region = "";
    // By default credentials are had for every pair. A test that needs a refusal adds a narrower
    // ON_CALL later, and gmock prefers the latest one that matches.
    ON_CALL(*credentials, CredentialsFor(_, _)).WillByDefault(Return(Result<Credentials>(Credentials{})));
  }

  Scanner scanner() {
    Scanner s = NewScanner(sts, session, regions, credentials, detector,
                           [this](const ClientConfig& cfg) -> std::shared_ptr<OrganizationsClient> {
                             // The recorded configurations also count the calls: after the first
                             // push the size is 1, so the first call takes orgClients entry 0 and
                             // the second takes entry 1. With too few entries at() throws, so a
                             // call the test did not plan for does not pass unseen.
                             factoryConfigs.push_back(cfg);
                             auto next = orgClients.at(factoryConfigs.size() - 1);
                             return next;
                           },
                           logger);
    // Set after NewScanner, which installs the real resource scanner factory; this one takes its
    // place and notes each pair in the order the sweep asks for it.
    s.ResourceScannerFactory = [this](const std::string& accountId, const std::string& region, const Credentials&,
                                      Logger&, ResourceTotals& totals) -> std::unique_ptr<ResourceScannerInterface> {
      scannedPairs.push_back(accountId + " " + region);
      return std::make_unique<CountingScanner>(totals);
    };
    // Text and totals go into the same string, so a test can check their order as well as their
    // content.
    s.Console.write = [this](std::string_view text) { out += text; };
    s.Console.printTotals = [this](const ResourceTotals& t) { out += fmt::format("[databases={}]", t.Databases); };
    return s;
  }

  void sessionGives(ClientConfig cfg, Credentials creds) {
    EXPECT_CALL(*session, InitializeSessionAndCredentials(_, _))
        .WillOnce(Invoke([this, cfg, creds](const Config& given, Logger& log) {
          // The whole configuration is compared when the scan runs, so a test may still change
          // config after calling sessionGives.
          EXPECT_EQ(given, config);
          EXPECT_EQ(&log, logger.get());
          return std::make_pair(cfg, creds);
        }));
  }

  void regionsGive(std::vector<std::string> list) {
    // Here config.Region is copied into the matcher at once, so a test has to set it before it
    // calls regionsGive.
    EXPECT_CALL(*regions, GetRegions(_, config.Region, _))
        .WillOnce(Invoke([this, list](const ClientConfig& cfg, const std::string&, Logger& log) {
          EXPECT_EQ(cfg.profile, "scan");
          EXPECT_EQ(&log, logger.get());
          return Result<std::vector<std::string>>(list);
        }));
  }
};

class ScannerTest : public ::testing::Test, public ScannerFixture {};

TEST_F(ScannerTest, SingleAccountScansTheNamedAccountEvenWhenExcluded) {
  config.AccountId = "123456789012";
  config.Region = "eu-west-1";
  config.RoleArn = "arn:aws:iam::123456789012:role/StartUp";
  config.ExcludeAccounts = {"123456789012"};
  sessionGives(scanConfig, startupCredentials());
  regionsGive({"eu-west-1"});
  EXPECT_CALL(*detector, ListAccounts()).Times(0);
  auto orgClient = std::make_shared<MockOrganizationsClient>();
  // The sweep's client is created but must not be asked anything: a single-account scan neither
  // lists, describes nor reads the organization's tree.
  EXPECT_CALL(*orgClient, ListAccounts(_)).Times(0);
  EXPECT_CALL(*orgClient, DescribeAccount(_)).Times(0);
  EXPECT_CALL(*orgClient, ListRoots(_)).Times(0);
  orgClients = {orgClient};
  Scanner s = scanner();
  s.AccountsFile = ::testing::TempDir() + "tv-single-accounts.csv";
  // A file left by an earlier run would make the last check fail, so it is removed first; the path
  // is set to show that this mode ignores it.
  std::remove(s.AccountsFile.c_str());

  auto result = s.ScanSingleAccount(config);

  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(result->Config.profile, "scan");
  EXPECT_EQ(result->Credentials.AccessKeyId, "ASIASTARTUP");
  EXPECT_EQ(result->UserConfig, config);
  // The expected account has no status, as ScanSingleAccount fills in nothing but the Id.
  OrgAccount onlyId;
  onlyId.Id = "123456789012";
  EXPECT_EQ(result->OrgAccounts, std::vector<OrgAccount>{onlyId});
  EXPECT_EQ(factoryConfigs.size(), 1u);
  EXPECT_EQ(scannedPairs, std::vector<std::string>{"123456789012 eu-west-1"});
  EXPECT_EQ(out, "Quilldune - AWS Tallyvane Scan Progress: 1 / 1 ...\r\nScanned 1 AWS account.\n\n[databases=1]");
  EXPECT_FALSE(std::ifstream(s.AccountsFile).is_open());
}

TEST_F(ScannerTest, OrganizationResolvesRegionsFirstThenFiltersWithItsOwnClient) {
  config.ExcludeAccounts = {"222222222222"};
  auto orgClient = std::make_shared<MockOrganizationsClient>();
  {
    // While this object lives, each expectation joins one sequence: session, then regions, then
    // the account listing. DescribeAccount is set outside it, which leaves its number of calls
    // free.
    InSequence order;
    sessionGives(scanConfig, Credentials{});
    regionsGive({"us-east-1", "eu-west-1"});
    EXPECT_CALL(*detector, ListAccounts())
        .WillOnce(Return(std::vector<OrgAccount>{orgAccount("111111111111"), orgAccount("222222222222"),
                                                 orgAccount("333333333333"), orgAccount("444444444444")}));
  }
  EXPECT_CALL(*orgClient, DescribeAccount(_))
      .WillRepeatedly(Invoke([](const org::DescribeAccountRequest& r) -> Result<org::DescribeAccountResponse> {
        return org::DescribeAccountResponse{orgAccount(r.AccountId, r.AccountId == "333333333333" ? "SUSPENDED" : "ACTIVE")};
      }));
  auto sweepClient = std::make_shared<MockOrganizationsClient>();
  // The first client goes to the filter and the second to the sweep. Only the first has
  // expectations, so describing accounts through the sweep's client would not give the answers
  // this test needs.
  orgClients = {orgClient, sweepClient};

  auto result = scanner().ScanOrganization(config);

  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(result->OrgAccounts, (std::vector<OrgAccount>{orgAccount("111111111111"), orgAccount("444444444444")}));
  EXPECT_TRUE(result->Credentials.empty());
  ASSERT_EQ(factoryConfigs.size(), 2u);
  EXPECT_EQ(factoryConfigs[0].profile, "scan");
  EXPECT_EQ(factoryConfigs[1].profile, "scan");
  // Of four accounts one is excluded and one suspended. The two left, in two regions each, give
  // four pairs, all regions of one account before the next; this is also the 4 in the printed
  // total.
  EXPECT_EQ(scannedPairs, (std::vector<std::string>{"111111111111 us-east-1", "111111111111 eu-west-1",
                                                    "444444444444 us-east-1", "444444444444 eu-west-1"}));
  EXPECT_EQ(logger->records, (std::vector<std::vector<std::string>>{{"Skipping excluded account: 222222222222"},
                                                                    {"Skipping suspended account: 333333333333"}}));
  EXPECT_TRUE(out.ends_with("\nScanned 2 AWS accounts.\n\n[databases=4]"));
}

// The accounts file is in place, whole, before the first pair is scanned; the tree is read through
// the filter's client.
TEST_F(ScannerTest, OrganizationWritesTheAccountsFileBeforeTheSweep) {
  const std::string path = ::testing::TempDir() + "tv-scanner-accounts.csv";
  std::remove(path.c_str());
  sessionGives(scanConfig, Credentials{});
  regionsGive({"eu-west-1"});
  OrgAccount named = orgAccount("111111111111");
  named.Name = "main";
  EXPECT_CALL(*detector, ListAccounts()).WillOnce(Return(std::vector<OrgAccount>{named, orgAccount("222222222222")}));
  auto orgClient = std::make_shared<MockOrganizationsClient>();
  EXPECT_CALL(*orgClient, DescribeAccount(_))
      .WillRepeatedly(Invoke([](const org::DescribeAccountRequest& r) -> Result<org::DescribeAccountResponse> {
        return org::DescribeAccountResponse{orgAccount(r.AccountId, r.AccountId == "222222222222" ? "SUSPENDED" : "ACTIVE")};
      }));
  // One root with no units below it, and both accounts directly in it. Their rows therefore carry
  // the root's id as the OU id and an empty OU path.
  EXPECT_CALL(*orgClient, ListRoots(_)).WillOnce(Return(org::ListRootsResponse{{org::Root{{}, "r-ab12", "Root"}}, {}}));
  EXPECT_CALL(*orgClient, ListOrganizationalUnitsForParent(_))
      .WillOnce(Return(org::ListOrganizationalUnitsForParentResponse{}));
  EXPECT_CALL(*orgClient, ListAccountsForParent(_))
      .WillOnce(Return(org::ListAccountsForParentResponse{{named, orgAccount("222222222222")}, {}}));
  orgClients = {orgClient, std::make_shared<MockOrganizationsClient>()};
  Scanner s = scanner();
  s.AccountsFile = path;
  std::string writtenBeforeTheSweep;
  s.ResourceScannerFactory = [&](const std::string&, const std::string&, const Credentials&, Logger&,
                                 ResourceTotals& totals) -> std::unique_ptr<ResourceScannerInterface> {
    // The file is read while the sweep is asking for its scanner, not after the scan. One active
    // account in one region makes a single pair, so this happens once; if the file were not there
    // yet, the string would stay empty and the check below would fail.
    std::ifstream in(path, std::ios::binary);
    writtenBeforeTheSweep.assign(std::istreambuf_iterator<char>(in), {});
    return std::make_unique<CountingScanner>(totals);
  };

  ASSERT_TRUE(s.ScanOrganization(config).has_value());

  // The suspended account has a row with its state although it is not swept, and an account
  // without a name has an empty field.
  EXPECT_EQ(writtenBeforeTheSweep,
            "Account,Name,State,OU id,OU path\n111111111111,main,ACTIVE,r-ab12,\n222222222222,,SUSPENDED,r-ab12,\n");
  std::remove(path.c_str());
}

TEST_F(ScannerTest, OrganizationWithNoAccountsStillCompletesTheSweep) {
  sessionGives(scanConfig, Credentials{});
  regionsGive({"eu-west-1"});
  EXPECT_CALL(*detector, ListAccounts()).WillOnce(Return(std::vector<OrgAccount>{}));
  // Two clients are needed even with no accounts, since the filter and the sweep each ask the
  // factory for one and a null one fails the scan.
  orgClients = {std::make_shared<MockOrganizationsClient>(), std::make_shared<MockOrganizationsClient>()};

  auto result = scanner().ScanOrganization(config);

  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->OrgAccounts.empty());
  EXPECT_EQ(result->UserConfig, config);
  EXPECT_EQ(out, "\nScanned 0 AWS accounts.\n\n[databases=0]");
}

TEST_F(ScannerTest, AnAccountListThatCannotBeHadIsNoErrorButTheResultGivesItsCause) {
  sessionGives(scanConfig, Credentials{});
  regionsGive({"eu-west-1"});
  EXPECT_CALL(*detector, ListAccounts()).WillOnce(Invoke([]() -> Result<std::vector<OrgAccount>> {
    return std::unexpected(Error("dial tcp: connection refused"));
  }));
  orgClients = {std::make_shared<MockOrganizationsClient>(), std::make_shared<MockOrganizationsClient>()};

  auto result = scanner().ScanOrganization(config);

  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->OrgAccounts.empty());
  // The whole tally is compared, so the fields not named here must be at their defaults: with no
  // accounts there are 0 pairs, although a region was resolved.
  EXPECT_EQ(result->Failures, (ScanFailures{.AccountListCause = "dial tcp: connection refused"}));
  EXPECT_EQ(out, "\nScanned 0 AWS accounts.\n\n[databases=0]");
}

// The filter's failures and the sweep's come back together; excluded and suspended accounts are none.
TEST_F(ScannerTest, TheResultCountsWhatTheFilterAndTheSweepMissed) {
  config.ExcludeAccounts = {"555555555555"};
  sessionGives(scanConfig, Credentials{});
  regionsGive({"us-east-1", "eu-west-1"});
  EXPECT_CALL(*detector, ListAccounts())
      .WillOnce(Return(std::vector<OrgAccount>{orgAccount("111111111111"), orgAccount("222222222222"),
                                               orgAccount("333333333333"), orgAccount("444444444444"),
                                               orgAccount("555555555555")}));
  auto orgClient = std::make_shared<MockOrganizationsClient>();
  EXPECT_CALL(*orgClient, DescribeAccount(_))
      .WillRepeatedly(Invoke([](const org::DescribeAccountRequest& r) -> Result<org::DescribeAccountResponse> {
        if (r.AccountId == "222222222222") return std::unexpected(Error("api error TooManyRequestsException: slow"));
        return org::DescribeAccountResponse{orgAccount(r.AccountId, r.AccountId == "333333333333" ? "SUSPENDED" : "ACTIVE")};
      }));
  orgClients = {orgClient, std::make_shared<MockOrganizationsClient>()};
  // Only one of this account's two regions is refused. It therefore counts as a pair without
  // credentials, but not as an account without credentials.
  ON_CALL(*credentials, CredentialsFor("444444444444", "us-east-1"))
      .WillByDefault(Return(Result<Credentials>(std::unexpected(Error("failed to assume role: denied")))));

  auto result = scanner().ScanOrganization(config);

  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->OrgAccounts, (std::vector<OrgAccount>{orgAccount("111111111111"), orgAccount("444444444444")}));
  // Five accounts are listed: 222222222222 cannot be described (1 undescribed), 333333333333 is
  // suspended and 555555555555 excluded (neither counted). The two left, in two regions, make 4
  // pairs, one of them without credentials.
  EXPECT_EQ(result->Failures, (ScanFailures{.UndescribedAccounts = 1,
                                            .Accounts = 2,
                                            .Pairs = 4,
                                            .AccountsWithoutCredentials = 0,
                                            .PairsWithoutCredentials = 1,
                                            .FailedCounts = 0}));
}

// Must match the text logged by initializeScan to the letter; only the places where the literal is
// split differ.
constexpr const char* kRegionHint =
    "Set a region: AWS_REGION (or AWS_DEFAULT_REGION) in the environment, -AWS_REGION on the command line, or "
    "region in the AWS profile";

// One way for a scan to fail. regionInConfig is about the region in the session's configuration,
// not the one in the run configuration; diagnostics holds the stderr messages in order, and error
// the text of the returned error.
struct ScanFailureCase {
  const char* name;
  bool organization;
  bool regionInConfig;
  std::optional<Error> regionsError;
  int clientsBeforeNone;  // org clients handed out before the factory returns none; -1: never none
  std::vector<std::string> diagnostics;
  std::string error;
};

TEST_F(ScannerTest, FailuresWriteTheirDiagnosticAndReturnTheEmptyResult) {
  // The two messages about a missing client differ only in their first letter: small for the
  // filter's client, capital for the sweep's. That tells which of the two factory calls returned
  // none.
  std::vector<ScanFailureCase> cases = {
      {"no region, single", false, false, std::nullopt, -1,
       {"Failed to initialize AWS session: empty region", kRegionHint}, "failed to initialize AWS session"},
      {"no region, organization", true, false, std::nullopt, -1,
       {"Failed to initialize AWS session: empty region", kRegionHint}, "failed to initialize AWS session"},
      {"regions unavailable", true, true,
       Error("api error UnauthorizedOperation: denied", AwsErrorDetails{"UnauthorizedOperation", 403, "r"}), -1,
       {"Failed to get regions: api error UnauthorizedOperation: denied"},
       "failed to get regions: api error UnauthorizedOperation: denied"},
      {"no client for the filter", true, true, std::nullopt, 0, {"orgClient is nil"}, "orgClient is nil"},
      {"no client for the sweep, organization", true, true, std::nullopt, 1,
       {"OrgClient is nil", "Failed to initialize org scanner"}, "failed to initialize org scanner"},
      {"no client for the sweep, single", false, true, std::nullopt, 0,
       {"OrgClient is nil", "Failed to initialize org scanner"}, "failed to initialize org scanner"},
  };
  for (const ScanFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScannerFixture f;
    f.config.AccountId = c.organization ? "" : "123456789012";
    // The region is cleared on a copy, which is what the session mock then returns.
    ClientConfig cfg = f.scanConfig;
    if (!c.regionInConfig) cfg.region.clear();
    f.sessionGives(cfg, startupCredentials());
    if (!c.regionInConfig) {
      EXPECT_CALL(*f.regions, GetRegions(_, _, _)).Times(0);
    } else if (c.regionsError) {
      EXPECT_CALL(*f.regions, GetRegions(_, _, _))
          .WillOnce(Invoke([error = *c.regionsError](const ClientConfig&, const std::string&,
                                                     Logger&) -> Result<std::vector<std::string>> {
            return std::unexpected(error);
          }));
    } else {
      f.regionsGive({"eu-west-1"});
    }
    // Accounts are listed only in organization mode and only once initializeScan has succeeded, so
    // a missing region or a region error must leave the detector untouched.
    bool listsAccounts = c.organization && c.regionInConfig && !c.regionsError;
    if (listsAccounts) {
      EXPECT_CALL(*f.detector, ListAccounts()).WillOnce(Return(std::vector<OrgAccount>{}));
    } else {
      EXPECT_CALL(*f.detector, ListAccounts()).Times(0);
    }
    // With 1 the list is a client and then null, so the filter gets its client and the sweep does
    // not. With 0 the first call already gets null, which is the filter's in organization mode and
    // the sweep's in single mode. With -1 the loop adds nothing, and the scan ends before the
    // factory is called.
    for (int i = 0; i < c.clientsBeforeNone; ++i) f.orgClients.push_back(std::make_shared<MockOrganizationsClient>());
    f.orgClients.push_back(nullptr);
    // Each case fails before the sweep starts, so no role may be assumed.
    EXPECT_CALL(*f.credentials, CredentialsFor(_, _)).Times(0);

    Scanner s = f.scanner();
    ::testing::internal::CaptureStderr();
    // Stderr is captured only around the scan. The checks come after the capture has ended, so
    // that a failing ASSERT cannot leave the test with stderr still redirected.
    auto result = c.organization ? s.ScanOrganization(f.config) : s.ScanSingleAccount(f.config);
    std::string captured = ::testing::internal::GetCapturedStderr();

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), c.error);
    // The region error is wrapped with a prefix on its way out; its AWS code must still be
    // readable from the result.
    if (c.regionsError) {
      EXPECT_EQ(result.error().awsCode(), c.regionsError->awsCode());
    }
    EXPECT_EQ(diagnosticMessages(captured), c.diagnostics);
    // Nothing may reach the console, not even the closing summary that a sweep over no accounts
    // prints.
    EXPECT_EQ(f.out, "");
    EXPECT_TRUE(f.scannedPairs.empty());
    ::testing::Mock::VerifyAndClearExpectations(f.session.get());
    ::testing::Mock::VerifyAndClearExpectations(f.regions.get());
    ::testing::Mock::VerifyAndClearExpectations(f.detector.get());
  }
}

}  // namespace
}  // namespace tv
