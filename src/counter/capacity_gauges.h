#pragma once
// The capacity gauges that read services of their own: EFS file systems, RDS instances with Aurora
// clusters, DynamoDB tables and S3 buckets (EBS volumes: ebs_gauge.h). Each measures exactly what
// the count of its resource type counts; the ECR counters measure their images on their way.

#include <functional>
#include <memory>
#include <string>

#include "interfaces/capacity_gauge.h"
#include "interfaces/cloudwatch_client.h"
#include "interfaces/dynamodb_client.h"
#include "interfaces/efs_client.h"
#include "interfaces/rds_client.h"
#include "interfaces/s3_client.h"
#include "base/clock.h"

namespace tv {

// A CloudWatch client for a region (S3 metrics are kept in each bucket's own region).
using CloudWatchForRegion = std::function<std::shared_ptr<CloudWatchClient>(const std::string& region)>;

// Runs `measure` once and keeps its result.
class FunctionGauge : public CapacityGauge {
 public:
  explicit FunctionGauge(std::function<CapacityResult()> measure) : measure_(std::move(measure)) {}
  void Call() override { result_ = measure_(); }
  CapacityResult GetResult() override { return result_; }

 private:
  std::function<CapacityResult()> measure_;
  CapacityResult result_;
};

// Metered bytes: SizeInBytes.Value of every file system of DescribeFileSystems.
std::unique_ptr<CapacityGauge> NewEfsGauge(std::shared_ptr<EFSClient> client);

// Allocated bytes of the instances of RDS's own engines (AllocatedStorage, GiB), Aurora instances
// left out, plus the billed bytes of every Aurora cluster (CloudWatch AWS/RDS VolumeBytesUsed):
// an Aurora cluster's AllocatedStorage is a placeholder. DocumentDB and Neptune, which RDS also
// lists, are counted as neither.
std::unique_ptr<CapacityGauge> NewRdsGauge(std::shared_ptr<RDSClient> rds, std::shared_ptr<CloudWatchClient> cloudWatch,
                                           std::shared_ptr<const Clock> clock = systemClock());

// Stored bytes of every table: TableSizeBytes with the IndexSizeBytes of its global secondary indexes.
std::unique_ptr<CapacityGauge> NewDynamoDbGauge(std::shared_ptr<DynamoDBClient> client);

// Stored bytes of every bucket of the account: the BucketSizeBytes storage types that hold data
// (those named "...Overhead" left out), newest daily value of each, from CloudWatch in the
// bucket's own region; with the object count (NumberOfObjects, AllStorageTypes).
std::unique_ptr<CapacityGauge> NewBucketGauge(std::shared_ptr<S3Client> s3, CloudWatchForRegion cloudWatch,
                                              std::shared_ptr<const Clock> clock = systemClock());

}  // namespace tv
