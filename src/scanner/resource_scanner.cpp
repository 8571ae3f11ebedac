/*
 * Turns one account and region into run-log rows and additions to the sweep's totals. Call settles
 * the session first, since the client factories read it, then builds the counters and gauges, runs
 * them together and files what they return on the calling thread. A counter that fails does not
 * stop the others: its error travels inside its result and shows up as a message row and in the
 * returned number. Clients come from the seams, so the same path runs against substitutes.
 */
#include "scanner/resource_scanner.h"

#include <algorithm>
#include <map>
#include <utility>

#include "aws/config/load_config.h"
#include "clients/aws_clients.h"
#include "counter/base_counter.h"
#include "counter/capacity_gauges.h"
#include "counter/ebs_gauge.h"
#include "counter/ecr_counter.h"
#include "counter/ecr_public_counter.h"
#include "counter/ecs_counter.h"
#include "counter/eks_counter.h"
#include "scanner/kept_threads.h"
#include "base/diag_sink.h"
#include "utils/resource_categories.h"

namespace tv {
namespace {

// Compared with Region as exact text, so "US-EAST-1" does not match and gets the shorter counter
// set.
constexpr const char* kBucketAndPublicRegistryRegion = "us-east-1";

// The failed results by counter class, and by error text within a class.
std::vector<const CounterResult*> failedByClass(const std::vector<CounterResult>& results) {
  std::vector<const CounterResult*> failed;
  for (const CounterResult& result : results) {
    // The pointers lead into the caller's vector, which must neither go away nor reallocate while
    // the returned list is in use.
    if (result.Error) failed.push_back(&result);
  }
  std::ranges::sort(failed, [](const CounterResult* a, const CounterResult* b) {
    if (a->CounterClass != b->CounterClass) return a->CounterClass < b->CounterClass;
    return a->Error->text() < b->Error->text();
  });
  return failed;
}

}  // namespace

ResourceScannerSeams defaultResourceScannerSeams() {
  return ResourceScannerSeams{
      .loadConfig = [](const std::string& region) { return aws::loadDefaultConfig(region); },
      .newCloudControlClient = NewCloudControlClient,
      .newEKSClient = NewEKSClient,
      .newEC2Client = NewEC2Client,
      .newECSClient = NewECSClient,
      .newECRClient = NewECRClient,
      .newECRPublicClient = NewECRPublicClient,
      .newEFSClient = NewEFSClient,
      .newRDSClient = NewRDSClient,
      .newDynamoDBClient = NewDynamoDBClient,
      .newS3Client = [](const ClientConfig& config) { return NewS3Client(config); },
      .newCloudWatchClient = NewCloudWatchClient,
  };
}

ResourceScanner::ResourceScanner(ClientConfig session, tv::Credentials credentials, std::string accountId,
                                 std::string region, tv::Logger& logger, ResourceTotals& totals,
                                 ResourceScannerSeams seams)
    : Session(std::move(session)),
      Credentials(std::move(credentials)),
      AccountId(std::move(accountId)),
      Region(std::move(region)),
      Logger(logger),
      Totals(totals),
      seams_(std::move(seams)) {}

std::size_t ResourceScanner::Call() {
  // The resolved configuration replaces the member because both build steps pass Session to the
  // client factories; building first would give them the unresolved one.
  Session = createSession();
  std::vector<std::unique_ptr<Counter>> counters = buildCounters();
  std::vector<std::unique_ptr<CapacityGauge>> gauges = buildGauges();
  auto [results, sizes] = runCountersAndGauges(counters, gauges);
  fileResults(results);
  // The sizes are moved out here, so nothing after this line may read them.
  if (Capacity) Capacity->record(AccountId, Region, std::move(sizes));
  return static_cast<std::size_t>(std::ranges::count_if(results, [](const CounterResult& r) { return r.Error.has_value(); }));
}

ClientConfig ResourceScanner::createSession() {
  // A session that names a region is taken as complete: neither the configuration chain nor
  // Credentials is applied to it.
  if (!Session.region.empty()) return Session;
  Result<ClientConfig> loaded = seams_.loadConfig(Region);
  ClientConfig config;
  if (loaded) {
    config = std::move(*loaded);
  } else {
    (void)Logger.Logf("Failed to initialize AWS session: {}", loaded.error());
  }
  // One key without the other cannot sign a request, so a half-filled pair leaves the chain's
  // credentials in place. After a failed load the keys go onto the empty configuration, whose
  // region stays blank.
  if (!Credentials.AccessKeyId.empty() && !Credentials.SecretAccessKey.empty()) {
    config = aws::withFixedCredentials(std::move(config), Credentials.AccessKeyId, Credentials.SecretAccessKey,
                                       Credentials.SessionToken);
  }
  return config;
}

std::vector<std::unique_ptr<Counter>> ResourceScanner::buildCounters() const {
  // One Cloud Control client is shared by the counters that list through it: seven in us-east-1,
  // six elsewhere. The other clients have one counter each, with EKS and EC2 going together to the
  // EKS counter.
  auto cloudControl = seams_.newCloudControlClient(Session);
  auto eks = seams_.newEKSClient(Session);
  auto ec2 = seams_.newEC2Client(Session);
  auto ecs = seams_.newECSClient(Session);
  auto ecr = seams_.newECRClient(Session);

  std::vector<std::unique_ptr<Counter>> counters;
  // A bucket listing covers the whole account, so counting it in each region would add the same
  // buckets again and again; one region stands for the account.
  if (Region == kBucketAndPublicRegistryRegion) {
    counters.push_back(NewBucketCounter(cloudControl));
    counters.push_back(NewEcrPublicCounter(seams_.newECRPublicClient(Session), Capacity != nullptr));
  }
  counters.push_back(NewEc2Counter(cloudControl));
  counters.push_back(NewDynamoDbCounter(cloudControl));
  counters.push_back(NewEbsCounter(cloudControl));
  counters.push_back(NewEcrCounter(std::move(ecr), Capacity != nullptr));
  counters.push_back(NewEcsCounter(std::move(ecs)));
  counters.push_back(NewEfsCounter(cloudControl));
  counters.push_back(NewEksCounter(std::move(eks), std::move(ec2)));
  counters.push_back(NewLambdaCounter(cloudControl));
  // The last use of the shared client, hence the move. A counter added after this line would
  // receive an empty pointer.
  counters.push_back(NewRdsCounter(std::move(cloudControl)));
  return counters;
}

std::vector<std::unique_ptr<CapacityGauge>> ResourceScanner::buildGauges() const {
  std::vector<std::unique_ptr<CapacityGauge>> gauges;
  // Leaving before any factory is called means the gauge factories may be unset when no sizes are
  // wanted.
  if (!Capacity) return gauges;
  if (Region == kBucketAndPublicRegistryRegion) {
    // The factory and the session are captured by value, so the gauge can open a CloudWatch client
    // for whichever region it names without reaching back into this scanner.
    gauges.push_back(NewBucketGauge(seams_.newS3Client(Session),
                                    [newCloudWatch = seams_.newCloudWatchClient, session = Session](
                                        const std::string& region) { return newCloudWatch(session, region); }));
  }
  gauges.push_back(NewEbsGauge(seams_.newEC2Client(Session)));
  gauges.push_back(NewEfsGauge(seams_.newEFSClient(Session)));
  gauges.push_back(NewRdsGauge(seams_.newRDSClient(Session), seams_.newCloudWatchClient(Session, Region)));
  gauges.push_back(NewDynamoDbGauge(seams_.newDynamoDBClient(Session)));
  return gauges;
}

void ResourceScanner::updateTotals(const std::string& resourceType, std::int64_t count) {
  // The lookup yields a pointer to a member of ResourceTotals, or nothing for a class that feeds
  // no total, in which case the count is dropped here.
  if (auto field = totalForResourceType(resourceType)) Totals.*field += count;
}

// A failed counter's count row says 0 like an empty account's would, so each failure also gets a
// message row that names the pair, the error and the permissions the counter needs. Results
// arrive in the order the counters happen to finish; the message rows, like the count rows, go
// by counter class, so two runs over the same estate write the same bytes.
void ResourceScanner::fileResults(const std::vector<CounterResult>& results) {
  std::map<std::string, std::int64_t> countsByClass;
  for (const CounterResult& result : results) {
    // The row takes the last count of a class while the totals add each one: 3 and then 10 for the
    // same class give a row of 10 and a total of 13. The map's key order is also the order of the
    // rows.
    countsByClass[result.CounterClass] = result.Count;
    updateTotals(result.CounterClass, result.Count);
  }
  for (const CounterResult* result : failedByClass(results)) {
    (void)Logger.Logf("Failed to count {} in account {}, region {}: {}{}", result->CounterClass, AccountId, Region,
                      *result->Error, result->PermissionSuggestion);
  }
  for (const auto& [counterClass, count] : countsByClass) {
    (void)Logger.Log({AccountId, Region, counterClass, std::to_string(count)});
  }
}

std::vector<CounterResult> runCounters(const std::vector<std::unique_ptr<Counter>>& counters) {
  return runCountersAndGauges(counters, {}).first;
}

std::pair<std::vector<CounterResult>, std::vector<CapacityResult>> runCountersAndGauges(
    const std::vector<std::unique_ptr<Counter>>& counters, const std::vector<std::unique_ptr<CapacityGauge>>& gauges) {
  // The slots are sized before any task exists, so each task can keep a reference to its own slot
  // and write it without a lock. The slot index also fixes the order of the results, whichever
  // counter ends first.
  std::vector<CounterResult> results(counters.size());
  std::vector<std::optional<CapacityResult>> measuredOnTheWay(counters.size());
  std::vector<CapacityResult> sizes(gauges.size());
  // A counter's diagnostics go where those of the thread that runs the scan go.
  diag::Sink* const sink = diag::currentSink();
  std::vector<std::function<void()>> tasks;
  tasks.reserve(counters.size() + gauges.size());
  for (std::size_t i = 0; i < counters.size(); ++i) {
    // References to the elements are bound now; capturing i by reference instead would leave the
    // tasks reading a loop variable that has moved on.
    tasks.emplace_back([sink, &counter = *counters[i], &result = results[i], &size = measuredOnTheWay[i]] {
      // The sink belongs to a thread, so it has to be installed inside the task, on the thread
      // that runs it.
      diag::ScopedSink capture(sink);
      counter.Call();
      result = counter.GetResult();
      size = counter.GetCapacity();
    });
  }
  for (std::size_t i = 0; i < gauges.size(); ++i) {
    tasks.emplace_back([sink, &gauge = *gauges[i], &size = sizes[i]] {
      diag::ScopedSink capture(sink);
      gauge.Call();
      size = gauge.GetResult();
    });
  }
  // The tasks refer to locals of this function, so runAll must not come back while one is still
  // running.
  keptThreadsOfThisThread().runAll(std::move(tasks));
  // Appending may reallocate sizes and move the slots the gauge tasks write to, so it has to wait
  // until they are done.
  for (auto& size : measuredOnTheWay) {
    if (size) sizes.push_back(std::move(*size));
  }
  return {std::move(results), std::move(sizes)};
}

std::unique_ptr<ResourceScannerInterface> NewResourceScanner(const std::string& accountId, const std::string& region,
                                                             const Credentials& credentials, Logger& logger,
                                                             ResourceTotals& totals,
                                                             std::shared_ptr<CapacitySheet> capacity) {
  // The empty configuration has no region, which is what makes createSession load one for this
  // pair.
  auto scanner = std::make_unique<ResourceScanner>(ClientConfig{}, credentials, accountId, region, logger, totals);
  // Must be set before Call, since the counters and gauges are chosen by whether it is present.
  scanner->Capacity = std::move(capacity);
  return scanner;
}

}  // namespace tv
