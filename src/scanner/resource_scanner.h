#pragma once
// ResourceScanner: counts the resources of one account in one region. It loads the pair's
// configuration with the role credentials, builds the clients and the counter set, runs every
// counter on a thread of its own (kept for the next pair), adds the counts to the sweep's totals and writes the pair's rows
// to the run log.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/aws_types.h"
#include "interfaces/capacity_gauge.h"
#include "interfaces/cloudcontrol_client.h"
#include "interfaces/cloudwatch_client.h"
#include "interfaces/dynamodb_client.h"
#include "interfaces/efs_client.h"
#include "interfaces/rds_client.h"
#include "interfaces/s3_client.h"
#include "interfaces/counter.h"
#include "interfaces/ec2_client.h"
#include "interfaces/ecr_client.h"
#include "interfaces/ecrpublic_client.h"
#include "interfaces/ecs_client.h"
#include "interfaces/eks_client.h"
#include "interfaces/logger.h"
#include "interfaces/resource_totals.h"
#include "scanner/capacity_sheet.h"
#include "scanner/resource_scanner_interface.h"
#include "base/error.h"

namespace tv {

// How the scanner reaches the configuration chain and builds its clients. The defaults are the
// real chain and the real clients; tests put substitutes in.
struct ResourceScannerSeams {
  std::function<Result<ClientConfig>(const std::string& region)> loadConfig;
  std::function<std::shared_ptr<CloudControlClient>(const ClientConfig&)> newCloudControlClient;
  std::function<std::shared_ptr<EKSClient>(const ClientConfig&)> newEKSClient;
  std::function<std::shared_ptr<EC2Client>(const ClientConfig&)> newEC2Client;
  std::function<std::shared_ptr<ECSClient>(const ClientConfig&)> newECSClient;
  std::function<std::shared_ptr<ECRClient>(const ClientConfig&)> newECRClient;
  std::function<std::shared_ptr<ECRPublicClient>(const ClientConfig&)> newECRPublicClient;
  // The clients of the capacity gauges; built only when sizes are measured.
  std::function<std::shared_ptr<EFSClient>(const ClientConfig&)> newEFSClient = nullptr;
  std::function<std::shared_ptr<RDSClient>(const ClientConfig&)> newRDSClient = nullptr;
  std::function<std::shared_ptr<DynamoDBClient>(const ClientConfig&)> newDynamoDBClient = nullptr;
  std::function<std::shared_ptr<S3Client>(const ClientConfig&)> newS3Client = nullptr;
  std::function<std::shared_ptr<CloudWatchClient>(const ClientConfig&, const std::string& region)>
      newCloudWatchClient = nullptr;
};

ResourceScannerSeams defaultResourceScannerSeams();

class ResourceScanner : public ResourceScannerInterface {
 public:
  ResourceScanner(ClientConfig session, tv::Credentials credentials, std::string accountId, std::string region,
                  tv::Logger& logger, ResourceTotals& totals,
                  ResourceScannerSeams seams = defaultResourceScannerSeams());

  std::size_t Call() override;

  // The steps of Call, open to tests.

  // Session when it already has a region; otherwise the configuration loaded for Region, or the
  // empty one after a failed load (with a run-log message), with Credentials put in when both
  // keys are present.
  ClientConfig createSession();
  // The counter set of the pair, in start order: 11 counters in "us-east-1", 9 elsewhere.
  std::vector<std::unique_ptr<Counter>> buildCounters() const;
  // The gauges of the sizes that no counter measures on its way, when Capacity is set; none otherwise.
  std::vector<std::unique_ptr<CapacityGauge>> buildGauges() const;
  // Adds `count` to the total that the counter class `resourceType` feeds; unknown classes feed none.
  void updateTotals(const std::string& resourceType, std::int64_t count);
  // Files the results: totals in the order taken, then one message row per failed counter and one
  // count row per counter class (the last result of a class gives its count), both by class.
  void fileResults(const std::vector<CounterResult>& results);

  ClientConfig Session;
  tv::Credentials Credentials;
  std::string AccountId;
  std::string Region;
  tv::Logger& Logger;
  ResourceTotals& Totals;
  // Where the pair's sizes go; without it nothing is measured and no request is added.
  std::shared_ptr<CapacitySheet> Capacity;

 private:
  ResourceScannerSeams seams_;
};

// Runs every counter on a kept thread of the calling thread (keptThreadsOfThisThread), all at
// once (Call, then GetResult), and gives one result per counter, in the counters' order. Every
// counter has returned when it returns.
std::vector<CounterResult> runCounters(const std::vector<std::unique_ptr<Counter>>& counters);

// The same with the gauges running beside the counters, each on a kept thread of its own; gives
// the counters' results and the sizes, the gauges' first, then those the counters measured.
std::pair<std::vector<CounterResult>, std::vector<CapacityResult>> runCountersAndGauges(
    const std::vector<std::unique_ptr<Counter>>& counters, const std::vector<std::unique_ptr<CapacityGauge>>& gauges);

std::unique_ptr<ResourceScannerInterface> NewResourceScanner(const std::string& accountId, const std::string& region,
                                                             const Credentials& credentials, Logger& logger,
                                                             ResourceTotals& totals,
                                                             std::shared_ptr<CapacitySheet> capacity = nullptr);

}  // namespace tv
