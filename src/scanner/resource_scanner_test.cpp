/*
 * Tests the scanner at three levels. The fixture tests run whole scans with mock clients and a
 * recording run log, checking the rows, the totals, the session and the clients built. The
 * runCounters tests use scripted counters to show that they run side by side and share the
 * caller's diagnostic sink. The last group feeds hand-made results straight to fileResults and
 * updateTotals, where order, duplicates, unknown classes and failures can be chosen exactly.
 */
#include "scanner/resource_scanner.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "counter/diag_capture_for_tests.h"
#include "mocks.h"
#include "base/diag_log.h"
#include "base/diag_sink.h"

namespace tv {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::UnorderedElementsAreArray;

using Record = std::vector<std::string>;

// Stands for whatever the configuration chain resolved; never asked in these tests.
class ChainCredentials : public aws::CredentialsProvider {
 public:
  Result<aws::Credentials> resolve() override { return std::unexpected(Error("not used")); }
};

// Counts per resource type that the substitute clients report.
const std::map<std::string, int> kCloudControlCounts = {
    {"AWS::S3::Bucket", 1},      {"AWS::EC2::Instance", 2},    {"AWS::DynamoDB::Table", 3}, {"AWS::EC2::Volume", 4},
    {"AWS::EFS::FileSystem", 5}, {"AWS::Lambda::Function", 6}, {"AWS::RDS::DBInstance", 7}};
// Different from each other and from the counts above, so a count filed under the wrong class
// changes the rows.
constexpr int kPrivateImages = 8;
constexpr int kPublicImages = 9;

// Holds the mock clients, the run log and the totals that a scanner under test refers to. The
// scanner keeps references to logger_ and totals_, so several scans in one test add to the same
// records and sums.
class ResourceScannerTest : public ::testing::Test {
 protected:
  ResourceScannerTest() {
    ON_CALL(*cloudControl_, ListResources).WillByDefault([](const aws::cloudcontrol::ListResourcesRequest& request) {
      aws::cloudcontrol::ListResourcesResponse response;
      // The list's length is the count, so empty descriptions are enough. A type missing from the
      // table makes at() throw instead of passing as 0.
      response.ResourceDescriptions.resize(static_cast<size_t>(kCloudControlCounts.at(request.TypeName)));
      return Result<aws::cloudcontrol::ListResourcesResponse>(response);
    });
    aws::ecr::DescribeRepositoriesResponse repositories;
    // A single repository keeps the expected image count equal to the length of one image list;
    // two would double it.
    repositories.Repositories.emplace_back().RepositoryName = "app";
    ON_CALL(*ecr_, DescribeRepositories).WillByDefault(Return(repositories));
    aws::ecr::ListImagesResponse images;
    images.ImageIds.resize(kPrivateImages);
    ON_CALL(*ecr_, ListImages).WillByDefault(Return(images));
    aws::ecrpublic::DescribeRepositoriesResponse publicRepositories;
    publicRepositories.Repositories.emplace_back().RepositoryName = "site";
    ON_CALL(*ecrPublic_, DescribeRepositories).WillByDefault(Return(publicRepositories));
    aws::ecrpublic::DescribeImagesResponse details;
    details.ImageDetails.resize(kPublicImages);
    ON_CALL(*ecrPublic_, DescribeImages).WillByDefault(Return(details));
  }

  // Factories that hand out the fixture's mocks and note each call as client@region, for example
  // "eks@eu-west-1". The gauge factories are left unset: these scans have no Capacity, so
  // buildGauges returns before using them.
  ResourceScannerSeams seams() {
    // Captured by value in each factory below, because this local is gone by the time the scanner
    // calls them; the copies still write to the same fixture members.
    auto note = [this](const std::string& client, const ClientConfig& config) {
      std::lock_guard lock(mutex_);
      built_.push_back(client + "@" + config.region);
      configs_.push_back(config);
    };
    return ResourceScannerSeams{
        .loadConfig = [this](const std::string& region) -> Result<ClientConfig> {
          loadedRegions_.push_back(region);
          // Set by a test before the scan to make the load fail; the region has already been noted
          // by then.
          if (loadError_) return std::unexpected(*loadError_);
          ClientConfig config;
          // The asked region and a recognisable provider go into the configuration, so a test can
          // tell a loaded session from an empty or overridden one.
          config.region = region;
          config.credentials = chainCredentials_;
          return config;
        },
        .newCloudControlClient =
            [this, note](const ClientConfig& c) {
              note("cloudcontrol", c);
              return cloudControl_;
            },
        .newEKSClient =
            [this, note](const ClientConfig& c) {
              note("eks", c);
              return eks_;
            },
        .newEC2Client =
            [this, note](const ClientConfig& c) {
              note("ec2", c);
              return ec2_;
            },
        .newECSClient =
            [this, note](const ClientConfig& c) {
              note("ecs", c);
              return ecs_;
            },
        .newECRClient =
            [this, note](const ClientConfig& c) {
              note("ecr", c);
              return ecr_;
            },
        .newECRPublicClient =
            [this, note](const ClientConfig& c) {
              note("ecrpublic", c);
              return ecrPublic_;
            },
    };
  }

  // Starts with an empty session, so createSession has to go through loadConfig. Default
  // credentials have blank keys and leave the chain's provider in place.
  ResourceScanner scanner(const std::string& region, aws::Credentials credentials = {}) {
    return ResourceScanner(ClientConfig{}, std::move(credentials), "111122223333", region, logger_, totals_, seams());
  }

  static aws::Credentials roleCredentials() {
    aws::Credentials credentials;
    credentials.AccessKeyId = "ASIAROLE";
    credentials.SecretAccessKey = "role-secret";
    credentials.SessionToken = "role-token";
    // An expiry is set on purpose, so that a test can see it is not carried into the session.
    credentials.CanExpire = true;
    credentials.Expires = std::chrono::system_clock::now();
    return credentials;
  }

  std::shared_ptr<NiceMock<testing::MockCloudControlClient>> cloudControl_ =
      std::make_shared<NiceMock<testing::MockCloudControlClient>>();
  // The EKS, EC2 and ECS mocks get no scripted answers; their default replies hold no items, which
  // is why the expected rows for clusters say 0.
  std::shared_ptr<NiceMock<testing::MockEKSClient>> eks_ = std::make_shared<NiceMock<testing::MockEKSClient>>();
  std::shared_ptr<NiceMock<testing::MockEC2Client>> ec2_ = std::make_shared<NiceMock<testing::MockEC2Client>>();
  std::shared_ptr<NiceMock<testing::MockECSClient>> ecs_ = std::make_shared<NiceMock<testing::MockECSClient>>();
  std::shared_ptr<NiceMock<testing::MockECRClient>> ecr_ = std::make_shared<NiceMock<testing::MockECRClient>>();
  std::shared_ptr<NiceMock<testing::MockECRPublicClient>> ecrPublic_ =
      std::make_shared<NiceMock<testing::MockECRPublicClient>>();
  std::shared_ptr<aws::CredentialsProvider> chainCredentials_ = std::make_shared<ChainCredentials>();
  std::optional<Error> loadError_;

  // Guards built_ and configs_, which the factories append to.
  std::mutex mutex_;
  std::vector<std::string> loadedRegions_;
  std::vector<std::string> built_;
  std::vector<ClientConfig> configs_;
  testing::RecordingLogger logger_;
  ResourceTotals totals_;
};

// The flag says whether the region should also count buckets and public images, which makes 11
// rows instead of 9.
struct RegionCase {
  std::string region;
  bool bucketsAndPublicImages;
};

class ResourceScannerRegionTest : public ResourceScannerTest, public ::testing::WithParamInterface<RegionCase> {};

// One whole scan per region, checked from each side: rows written, totals added, regions loaded
// and clients built.
TEST_P(ResourceScannerRegionTest, RunsTheRegionsCounterSetAndWritesOneRowPerClass) {
  const std::string region = GetParam().region;
  const bool full = GetParam().bucketsAndPublicImages;
  // A total that starts above zero shows that the scan adds to it: 100 and the 2 instances must
  // give 102, not 2.
  totals_.VirtualMachines = 100;  // earlier pairs of the sweep

  EXPECT_EQ(scanner(region).Call(), 0u);

  std::vector<Record> rows;
  // Seven classes come from the table, or six without buckets. The two rows for clusters and the
  // one for private images bring that to 9, and the public images make 11 in the full set.
  for (const auto& [type, count] : kCloudControlCounts) {
    if (type != "AWS::S3::Bucket" || full) rows.push_back({"111122223333", region, type, std::to_string(count)});
  }
  rows.push_back({"111122223333", region, "AWS::ECR::Repository", std::to_string(kPrivateImages)});
  rows.push_back({"111122223333", region, "AWS::ECS::Cluster", "0"});
  rows.push_back({"111122223333", region, "AWS::EKS::Cluster", "0"});
  if (full) rows.push_back({"111122223333", region, "AWS::ECR::PublicRepository", std::to_string(kPublicImages)});
  // Order is left open here; the fileResults tests below pin it down.
  EXPECT_THAT(logger_.records, UnorderedElementsAreArray(rows));
  EXPECT_EQ(logger_.records.size(), full ? 11u : 9u);

  ResourceTotals expected;
  expected.Buckets = full ? 1 : 0;
  expected.ContainerRegistryImages = kPrivateImages + (full ? kPublicImages : 0);
  // Tables and database instances share one total, 3 + 7 = 10, as volumes and file systems do with
  // 4 + 5 = 9. Comparing the whole struct also catches a count that lands in a field that should
  // have stayed unchanged.
  expected.Databases = 3 + 7;
  expected.NonOsDisks = 4 + 5;
  expected.ServerlessFunctions = 6;
  expected.VirtualMachines = 100 + 2;
  EXPECT_EQ(totals_, expected);

  EXPECT_THAT(loadedRegions_, ElementsAre(region));
  // Each client is expected once, although the Cloud Control one serves several counters; a second
  // construction would add an entry and fail the match.
  std::vector<std::string> clients = {"cloudcontrol@" + region, "eks@" + region, "ec2@" + region, "ecs@" + region,
                                      "ecr@" + region};
  if (full) clients.push_back("ecrpublic@" + region);
  EXPECT_THAT(built_, UnorderedElementsAreArray(clients));
}

// The upper-case name checks that the region is matched by exact text, and us-east-2 that a
// similar name is not enough.
INSTANTIATE_TEST_SUITE_P(Regions, ResourceScannerRegionTest,
                         ::testing::Values(RegionCase{"us-east-1", true}, RegionCase{"us-east-2", false},
                                           RegionCase{"US-EAST-1", false}, RegionCase{"eu-west-1", false}),
                         [](const auto& testCase) {
                           std::string name = testCase.param.region;
                           // GoogleTest does not accept dashes in test names. "us-east-1" becomes
                           // "useast1" and "US-EAST-1" becomes "USEAST1", so the names stay
                           // distinct.
                           std::erase(name, '-');
                           return name;
                         });

// Two types are refused, but buckets are counted in one region only. The same mock therefore gives
// 1 failure in eu-west-1, for the volumes, and 2 in us-east-1.
TEST_F(ResourceScannerTest, CallReturnsHowManyCountsFailed) {
  ON_CALL(*cloudControl_, ListResources).WillByDefault([](const aws::cloudcontrol::ListResourcesRequest& request) {
    if (request.TypeName == "AWS::EC2::Volume" || request.TypeName == "AWS::S3::Bucket") {
      return Result<aws::cloudcontrol::ListResourcesResponse>(std::unexpected(Error("api error AccessDenied: no")));
    }
    // The other types succeed with an empty list, so a count of 0 must not be taken for a failure.
    return Result<aws::cloudcontrol::ListResourcesResponse>(aws::cloudcontrol::ListResourcesResponse{});
  });
  testing::DiagCapture diagnostics;
  EXPECT_EQ(scanner("eu-west-1").Call(), 1u);
  EXPECT_EQ(scanner("us-east-1").Call(), 2u);
}

// Checks the session that Call leaves behind: the provider is no longer the chain's, it resolves
// to the role's three values, and the expiry set in roleCredentials is gone. The region still
// comes from the loaded configuration.
TEST_F(ResourceScannerTest, RoleCredentialsReplaceTheChainsWithoutExpiry) {
  ResourceScanner scan = scanner("eu-west-1", roleCredentials());
  scan.Call();
  ASSERT_NE(scan.Session.credentials, nullptr);
  EXPECT_NE(scan.Session.credentials, chainCredentials_);
  auto resolved = scan.Session.credentials->resolve();
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->AccessKeyId, "ASIAROLE");
  EXPECT_EQ(resolved->SecretAccessKey, "role-secret");
  EXPECT_EQ(resolved->SessionToken, "role-token");
  EXPECT_FALSE(resolved->Expires);
  EXPECT_EQ(scan.Session.region, "eu-west-1");
  // Every client signs with the role.
  for (const ClientConfig& config : configs_) EXPECT_EQ(config.credentials, scan.Session.credentials);
}

TEST_F(ResourceScannerTest, MissingKeyKeepsTheChainsCredentials) {
  // Blanks one key at a time through a pointer to member; either gap alone must be enough to keep
  // the chain's provider.
  for (auto blank : {&aws::Credentials::AccessKeyId, &aws::Credentials::SecretAccessKey}) {
    aws::Credentials credentials = roleCredentials();
    credentials.*blank = "";
    ResourceScanner scan = scanner("eu-west-1", credentials);
    EXPECT_EQ(scan.createSession().credentials, chainCredentials_);
  }
}

// A failed load costs one message row and nothing else: the nine counters of eu-west-1 still run
// against the mocks.
TEST_F(ResourceScannerTest, FailedLoadIsLoggedFirstAndTheScanGoesOnWithTheEmptyConfiguration) {
  loadError_ = Error("failed to read shared config file /home/op/.aws/config: bad line 3");
  ResourceScanner scan = scanner("eu-west-1");
  scan.Call();
  // The first row is the load message; the nine after it are the count rows.
  ASSERT_EQ(logger_.records.size(), 1u + 9u);
  EXPECT_EQ(
      logger_.records[0],
      Record{"Failed to initialize AWS session: failed to read shared config file /home/op/.aws/config: bad line 3"});
  // Count rows have four fields and message rows one, so this also shows that no counter failed.
  for (size_t i = 1; i < logger_.records.size(); ++i) EXPECT_EQ(logger_.records[i].size(), 4u);
  EXPECT_EQ(scan.Session.region, "");
  EXPECT_EQ(scan.Session.credentials, nullptr);
  // Region, not the session, chose the counter set, while the clients received the blank region of
  // the empty configuration.
  for (const ClientConfig& config : configs_) EXPECT_EQ(config.region, "");
}

// The two steps are independent: the region stays blank, yet the role's keys are still put in.
TEST_F(ResourceScannerTest, FailedLoadStillTakesTheRoleCredentials) {
  loadError_ = Error("no configuration");
  ResourceScanner scan = scanner("eu-west-1", roleCredentials());
  ClientConfig session = scan.createSession();
  EXPECT_EQ(session.region, "");
  ASSERT_NE(session.credentials, nullptr);
  EXPECT_EQ(session.credentials->resolve()->AccessKeyId, "ASIAROLE");
}

// Role credentials are passed in as well, to show that a session with a region ignores them. Its
// region also differs from the scanner's, so an overwrite would be noticed.
TEST_F(ResourceScannerTest, SessionWithRegionIsReusedUntouched) {
  ClientConfig existing;
  existing.region = "ap-south-1";
  existing.credentials = chainCredentials_;
  ResourceScanner scan(existing, roleCredentials(), "111122223333", "eu-west-1", logger_, totals_, seams());
  scan.Call();
  EXPECT_TRUE(loadedRegions_.empty());
  EXPECT_EQ(scan.Session.credentials, chainCredentials_);
  EXPECT_EQ(scan.Session.region, "ap-south-1");
  EXPECT_EQ(logger_.records.size(), 9u);
}

// A counter that hands out a fixed result. Its Call may wait for another counter's Call to end,
// which makes the counters finish in a chosen order.
class ScriptedCounter : public Counter {
 public:
  explicit ScriptedCounter(CounterResult result) : result_(std::move(result)) {}
  void Call() override {
    // Waits before marking itself done, so a chain of counters ends strictly from the last to the
    // first. A counter without waitFor_ goes straight through and sets the chain off.
    if (waitFor_ != nullptr) {
      std::unique_lock lock(waitFor_->mutex_);
      waitFor_->done_cv_.wait(lock, [this] { return waitFor_->done_; });
    }
    {
      // The flag changes under the lock the waiter checks it with; otherwise the change and the
      // notification could fall between its check and its sleep, and it would wait for good.
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    // Counted last, yet still before GetResult, because the same task makes both calls one after
    // the other.
    calls_.fetch_add(1);
  }
  CounterResult GetResult() override {
    // Fails if the result is taken before Call or if Call ran more than once.
    EXPECT_EQ(calls_.load(), 1) << "GetResult before Call";
    results_.fetch_add(1);
    return result_;
  }
  // Has to be set before the counters start. A ring of counters waiting for each other would never
  // finish.
  void finishAfter(ScriptedCounter& other) { waitFor_ = &other; }

  std::atomic<int> calls_ = 0;
  std::atomic<int> results_ = 0;

 private:
  CounterResult result_;
  ScriptedCounter* waitFor_ = nullptr;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
};

// Builds a successful result; Error stays unset, so a test that wants a failure adds it
// afterwards.
CounterResult counted(std::string counterClass, std::int64_t count) {
  CounterResult result;
  result.CounterClass = std::move(counterClass);
  result.Count = count;
  return result;
}

// Each counter waits for the one after it, so they can only finish (last first) if all run at once.
TEST(RunCountersTest, RunsAllAtOnceAndTakesOneResultEach) {
  std::vector<std::unique_ptr<Counter>> counters;
  // The vector of counters owns them; these plain pointers give access to the scripted type and
  // stay valid because runCounters takes the vector by const reference.
  std::vector<ScriptedCounter*> scripted;
  // Eleven matches the largest set a region gets, so the run needs as many threads as a full scan.
  for (int i = 0; i < 11; ++i) {
    auto counter = std::make_unique<ScriptedCounter>(counted("AWS::Type::N" + std::to_string(i), i));
    scripted.push_back(counter.get());
    counters.push_back(std::move(counter));
  }
  // Counter 0 waits for 1, 1 for 2, and so on up to 9 for 10; only 10 can finish unaided. Run one
  // by one from the front, counter 0 would block for good, so a loss of concurrency shows as a
  // hang and not as a failed check.
  for (int i = 0; i + 1 < 11; ++i) scripted[i]->finishAfter(*scripted[i + 1]);

  std::vector<CounterResult> results = runCounters(counters);

  std::vector<std::string> classes;
  for (const CounterResult& result : results) classes.push_back(result.CounterClass);
  std::vector<std::string> expected;
  for (int i = 0; i < 11; ++i) expected.push_back("AWS::Type::N" + std::to_string(i));
  // Only completeness is checked, not order: each class must appear once, with none lost or
  // doubled.
  EXPECT_THAT(classes, UnorderedElementsAreArray(expected));
  for (ScriptedCounter* counter : scripted) {
    EXPECT_EQ(counter->calls_.load(), 1);
    EXPECT_EQ(counter->results_.load(), 1);
  }
}

// A sink that records the lines of whichever thread installed it.
class RecordingSink : public diag::Sink {
 public:
  // Called from the counters' threads, possibly at the same moment, hence the lock.
  void line(std::string text) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(text));
  }
  // The interface promises that fatal does not return, so ending the process is the simplest way
  // to keep to it; no test here gets this far.
  [[noreturn]] void fatal(std::string) override { std::abort(); }
  // Returns a copy made under the lock, so the caller can sort it freely.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Writes one diagnostic from inside Call, on whichever thread runs it, and succeeds with a count
// of 0.
class DiagnosingCounter : public Counter {
 public:
  explicit DiagnosingCounter(std::string counterClass) : counterClass_(std::move(counterClass)) {}
  void Call() override { diag::logf("Error counting {}: denied", counterClass_); }
  CounterResult GetResult() override { return counted(counterClass_, 0); }

 private:
  std::string counterClass_;
};

// The counters' diagnostics go where those of the scan's own thread go, though each counter
// runs on a thread of its own.
TEST(RunCountersTest, CountersWriteToTheSinkOfTheScansThread) {
  std::vector<std::unique_ptr<Counter>> counters;
  counters.push_back(std::make_unique<DiagnosingCounter>("AWS::ECS::Cluster"));
  counters.push_back(std::make_unique<DiagnosingCounter>("AWS::EKS::Cluster"));
  RecordingSink sink;
  // Catches what bypasses the sink; it must end up empty, or a counter wrote outside the sink of
  // the scan's thread.
  testing::DiagCapture stderrText;
  {
    // The sink is in place only for the run, and it outlives the run because it is declared
    // outside this block.
    diag::ScopedSink capture(&sink);
    (void)runCounters(counters);
  }
  EXPECT_TRUE(stderrText.messages().empty());
  std::vector<std::string> lines = sink.lines();
  ASSERT_EQ(lines.size(), 2u);
  // The two counters may write in either order, so the lines are sorted before they are compared.
  std::sort(lines.begin(), lines.end());
  // Only the end of the line is compared; whatever the logger puts in front of the message is left
  // open.
  EXPECT_THAT(lines[0], ::testing::EndsWith(" Error counting AWS::ECS::Cluster: denied\n"));
  EXPECT_THAT(lines[1], ::testing::EndsWith(" Error counting AWS::EKS::Cluster: denied\n"));
}

// Calls fileResults directly, without running a counter, so each test decides which results arrive
// and in what order.
class FileResultsTest : public ::testing::Test {
 protected:
  void file(const std::vector<CounterResult>& results) {
    // Empty seams will do because fileResults builds no client. A new scanner is made per call,
    // but log and totals belong to the fixture and carry over from one call to the next.
    ResourceScanner scan(ClientConfig{}, {}, "444455556666", "eu-west-1", logger_, totals_, ResourceScannerSeams{});
    scan.fileResults(results);
  }
  testing::RecordingLogger logger_;
  ResourceTotals totals_;
};

// The same four results are filed forwards and backwards and must give equal totals.
TEST_F(FileResultsTest, TotalsDoNotDependOnArrivalOrder) {
  std::vector<CounterResult> results = {counted("AWS::EC2::Instance", 4), counted("AWS::RDS::DBInstance", 2),
                                        counted("AWS::DynamoDB::Table", 5), counted("AWS::EC2::Volume", 1)};
  file(results);
  ResourceTotals forward = totals_;
  // Without the reset the second filing would add to the first and double each sum.
  totals_ = {};
  std::reverse(results.begin(), results.end());
  file(results);
  EXPECT_EQ(totals_, forward);
  // Two classes feed this total, 2 database instances and 5 tables. The fixed number rules out two
  // runs that agree only because both added nothing.
  EXPECT_EQ(forward.Databases, 7);
}

// Sums and rows treat a repeated class differently: the total takes 3 + 10 = 13, while the single
// row shows the later 10.
TEST_F(FileResultsTest, SameClassTwiceAddsBothAndRowsTheLast) {
  file({counted("AWS::ECR::Repository", 3), counted("AWS::ECR::Repository", 10)});
  EXPECT_EQ(totals_.ContainerRegistryImages, 13);
  EXPECT_THAT(logger_.records, ElementsAre(Record{"444455556666", "eu-west-1", "AWS::ECR::Repository", "10"}));
}

// The second class differs from a known one only in case, so it shows that classes are matched
// exactly. Both still get a row, so a new counter would be visible in the log before it has a
// total.
TEST_F(FileResultsTest, UnknownClassGetsARowAndNoTotal) {
  file({counted("AWS::SQS::Queue", 12), counted("aws::ec2::instance", 3)});
  EXPECT_EQ(totals_, ResourceTotals{});
  EXPECT_THAT(logger_.records,
              UnorderedElementsAreArray({Record{"444455556666", "eu-west-1", "AWS::SQS::Queue", "12"},
                                         Record{"444455556666", "eu-west-1", "aws::ec2::instance", "3"}}));
}

// The failed counter's row says 0 like an empty one would; the message row before the count rows
// tells them apart and carries the permission text.
TEST_F(FileResultsTest, FailedCounterGetsAMessageRowBeforeTheCountRows) {
  CounterResult failed = counted("AWS::ECS::Cluster", 0);
  // Wrapping puts the context in front of the cause, which gives the "failed to list ECS clusters:
  // AccessDeniedException: no" expected in the row.
  failed.Error = Error::wrap(Error("AccessDeniedException: no"), "failed to list ECS clusters");
  failed.PermissionSuggestion =
      "\nTo scan ECS containers, the provided credentials must have the following "
      "permissions:\n- ecs:ListClusters\n";
  // The failure is filed last and its row is still expected first, because messages are written
  // before any count.
  file({counted("AWS::Lambda::Function", 2), failed});
  // One message and two counts: the failed class gets a row of each kind.
  ASSERT_EQ(logger_.records.size(), 3u);
  EXPECT_EQ(logger_.records[0],
            Record{"Failed to count AWS::ECS::Cluster in account 444455556666, region eu-west-1: failed to list ECS "
                   "clusters: AccessDeniedException: no\nTo scan ECS containers, the provided credentials must have "
                   "the following permissions:\n- ecs:ListClusters\n"});
  EXPECT_THAT(std::vector<Record>(logger_.records.begin() + 1, logger_.records.end()),
              UnorderedElementsAreArray({Record{"444455556666", "eu-west-1", "AWS::ECS::Cluster", "0"},
                                         Record{"444455556666", "eu-west-1", "AWS::Lambda::Function", "2"}}));
  EXPECT_EQ(totals_.ServerlessContainers, 0);
  EXPECT_EQ(totals_.ServerlessFunctions, 2);
}

// Counters finish in any order; the run log of a pair must not show it.
TEST_F(FileResultsTest, RowsComeByClassWhateverTheArrivalOrder) {
  // Failures with different texts and classes, so a row that pairs an error with the wrong counter
  // would differ from the reference run.
  auto failedWith = [](std::string counterClass, const char* error) {
    CounterResult result = counted(std::move(counterClass), 0);
    result.Error = Error(error);
    return result;
  };
  std::vector<CounterResult> results = {failedWith("AWS::Lambda::Function", "throttled"), counted("AWS::EC2::Volume", 3),
                                        failedWith("AWS::ECS::Cluster", "denied"),
                                        failedWith("AWS::EC2::Instance", "timed out"), counted("AWS::S3::Bucket", 1)};
  file(results);
  const std::vector<Record> forward = logger_.records;
  // Five count rows and three messages, one for each failed result.
  ASSERT_EQ(forward.size(), 8u);
  // The three failures were filed as Lambda, ECS, EC2; alphabetical order puts EC2 first, then
  // ECS, then Lambda.
  EXPECT_THAT(forward[0][0], ::testing::StartsWith("Failed to count AWS::EC2::Instance "));
  EXPECT_THAT(forward[1][0], ::testing::StartsWith("Failed to count AWS::ECS::Cluster "));
  EXPECT_THAT(forward[2][0], ::testing::StartsWith("Failed to count AWS::Lambda::Function "));
  // next_permutation must start from the arrangement that is sorted by the same comparison it is
  // given, or it would skip the earlier ones. With five distinct classes the loop then covers all
  // 5! = 120 arrival orders.
  std::ranges::sort(results, [](const auto& a, const auto& b) { return a.CounterClass > b.CounterClass; });
  do {
    // Cleared so that each round compares only its own rows with the reference. The totals keep
    // growing but are not looked at here.
    logger_.records.clear();
    file(results);
    EXPECT_EQ(logger_.records, forward);
  } while (std::ranges::next_permutation(results, [](const auto& a, const auto& b) {
             // found turns false once the order wraps round to the starting arrangement, which
             // ends the loop.
             return a.CounterClass > b.CounterClass;
           }).found);
}

// Maps each counter class to the one total it feeds. Three totals have two classes each: registry
// images, databases and disks.
TEST(UpdateTotalsTest, EachClassFeedsItsField) {
  const std::vector<std::pair<std::string, std::int64_t ResourceTotals::*>> table = {
      {"AWS::S3::Bucket", &ResourceTotals::Buckets},
      {"AWS::EKS::Cluster", &ResourceTotals::ContainerHosts},
      {"AWS::ECR::Repository", &ResourceTotals::ContainerRegistryImages},
      {"AWS::ECR::PublicRepository", &ResourceTotals::ContainerRegistryImages},
      {"AWS::RDS::DBInstance", &ResourceTotals::Databases},
      {"AWS::DynamoDB::Table", &ResourceTotals::Databases},
      {"AWS::EC2::Volume", &ResourceTotals::NonOsDisks},
      {"AWS::EFS::FileSystem", &ResourceTotals::NonOsDisks},
      {"AWS::ECS::Cluster", &ResourceTotals::ServerlessContainers},
      {"AWS::Lambda::Function", &ResourceTotals::ServerlessFunctions},
      {"AWS::EC2::Instance", &ResourceTotals::VirtualMachines},
  };
  testing::RecordingLogger logger;
  for (const auto& [counterClass, field] : table) {
    // Fresh totals for each class, so the comparison covers the whole struct: the right field
    // holds 7 and the others are still at their defaults.
    ResourceTotals totals;
    ResourceScanner scan(ClientConfig{}, {}, "1", "r", logger, totals, ResourceScannerSeams{});
    scan.updateTotals(counterClass, 7);
    ResourceTotals expected;
    expected.*field = 7;
    EXPECT_EQ(totals, expected) << counterClass;
  }
}

}  // namespace
}  // namespace tv
