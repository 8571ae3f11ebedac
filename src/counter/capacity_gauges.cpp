/*
 * Measures how many bytes EFS, RDS with Aurora, DynamoDB and S3 hold. Each factory at the end
 * wraps one measuring function in a FunctionGauge, and the function's outcome goes through
 * finishMeasure to become the CapacityResult. The measuring functions walk a listing with
 * forEachPage, whose first callback fetches a page and whose second adds it to a shared Measured.
 * Aurora and S3 sizes come from CloudWatch daily values, so those totals also carry the date of
 * their oldest value. A size that cannot be had fails the whole measure, so a total is not
 * silently too small.
 */
#include "counter/capacity_gauges.h"

#include <algorithm>
#include <span>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "counter/gauge_outcome.h"
#include "counter/metric_values.h"
#include "counter/paging.h"
#include "counter/paging_together.h"

namespace tv {
namespace {

// These four set how much is asked for per request. They change the number of calls, not the
// totals.
constexpr std::int32_t kEfsPageSize = 100;
constexpr std::int32_t kRdsPageSize = 100;
constexpr std::int32_t kTablesPerPage = 100;
constexpr std::int32_t kBucketsPerPage = 10000;

// ---- EFS

Result<counter::Measured> meteredBytes(EFSClient& client) {
  counter::Measured measured;
  aws::efs::DescribeFileSystemsRequest request;
  request.MaxItems = kEfsPageSize;
  Status listed = counter::forEachPage(
      std::move(request), {"EFS", "DescribeFileSystems", counter::EmptyToken::Ends},
      [&client](const auto& page) {
        return counter::wrapFailure(client.DescribeFileSystems(page), "failed to describe EFS file systems");
      },
      [&measured](const aws::efs::DescribeFileSystemsResponse& response) -> Status {
        for (const auto& fileSystem : response.FileSystems) {
          const std::string name = "file system " + fileSystem.FileSystemId.value_or("(no id)");
          // Skipping the file system would understate the total with no sign of it, so the gauge
          // fails and names the one at fault.
          if (!fileSystem.SizeInBytes) return failf("{} is listed without a size", name);
          TV_TRY(counter::addBytes(measured.bytes, *fileSystem.SizeInBytes, name));
        }
        return {};
      });
  // The sum may be partial when a page has failed, so the status is checked before `measured` is
  // handed out.
  TV_TRY(listed);
  return measured;
}

// ---- RDS and Aurora

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A prefix test, because the engine names carry the database flavour, as in "aurora-mysql" and
// "aurora-postgresql".
bool isAurora(std::string_view engine) { return startsWith(engine, "aurora"); }
// Engines that RDS lists but that are no RDS database of the count.
bool isOtherService(std::string_view engine) { return engine == "docdb" || startsWith(engine, "neptune"); }

// The older of two dates; empty counts as none.
void keepOldest(std::string& asOf, const std::string& date) {
  // Compares text, which gives the older date only if dates are written year first with leading
  // zeros.
  if (asOf.empty() || date < asOf) asOf = date;
}

// Collects the names under which CloudWatch keeps the volume metrics. The sizes are not taken from
// this listing.
Result<std::vector<std::string>> auroraClusters(RDSClient& client) {
  std::vector<std::string> clusters;
  aws::rds::DescribeDBClustersRequest request;
  request.MaxRecords = kRdsPageSize;
  Status listed = counter::forEachPage(
      std::move(request), {"RDS", "DescribeDBClusters", counter::EmptyToken::Ends},
      [&client](const auto& page) {
        return counter::wrapFailure(client.DescribeDBClusters(page), "failed to describe RDS clusters");
      },
      [&clusters](const aws::rds::DescribeDBClustersResponse& response) -> Status {
        for (const auto& cluster : response.DBClusters) {
          // A cluster without an engine reads as "" and is skipped, as are clusters of other
          // engines.
          if (!isAurora(cluster.Engine.value_or(""))) continue;
          // The name becomes the metric's dimension below, so a cluster without one could not be
          // looked up. The check also covers an unset identifier, which the next line
          // dereferences.
          if (cluster.DBClusterIdentifier.value_or("").empty()) return fail("an Aurora cluster is listed without a name");
          clusters.push_back(*cluster.DBClusterIdentifier);
        }
        return {};
      });
  TV_TRY(listed);
  return clusters;
}

// Adds two kinds of storage: allocated GiB per instance for RDS's own engines, then billed bytes
// per cluster for Aurora. Instances of 20 and 100 GiB and a cluster billed for 5 GiB give 125 GiB.
Result<counter::Measured> allocatedAndBilledBytes(RDSClient& rds, CloudWatchClient& cloudWatch, const Clock& clock) {
  counter::Measured measured;
  aws::rds::DescribeDBInstancesRequest request;
  request.MaxRecords = kRdsPageSize;
  Status listed = counter::forEachPage(
      std::move(request), {"RDS", "DescribeDBInstances", counter::EmptyToken::Ends},
      [&rds](const auto& page) {
        return counter::wrapFailure(rds.DescribeDBInstances(page), "failed to describe RDS instances");
      },
      [&measured](const aws::rds::DescribeDBInstancesResponse& response) -> Status {
        for (const auto& instance : response.DBInstances) {
          const std::string engine = instance.Engine.value_or("");
          // Aurora instances share their cluster's volume, which is added once per cluster further
          // down; adding them here would count a cluster with three instances several times. An
          // instance without an engine matches neither test and is measured as RDS.
          if (isAurora(engine) || isOtherService(engine)) continue;
          const std::string name = "DB instance " + instance.DBInstanceIdentifier.value_or("(no name)");
          if (!instance.AllocatedStorage) return failf("{} is listed without its allocated storage", name);
          TV_TRY(counter::addGiB(measured.bytes, *instance.AllocatedStorage, name));
        }
        return {};
      });
  TV_TRY(listed);

  TV_TRY_ASSIGN(std::vector<std::string> clusters, auroraClusters(rds));
  // Without Aurora there is nothing to ask CloudWatch, so an account that has none needs no access
  // to its metrics for this gauge.
  if (clusters.empty()) return measured;
  std::vector<counter::MetricQuery> queries;
  for (const std::string& cluster : clusters) {
    queries.push_back({"AWS/RDS", "VolumeBytesUsed", {{"DBClusterIdentifier", cluster}}});
  }
  // The values are read by position: values[i] belongs to queries[i] and so to clusters[i].
  // Queries must be added in cluster order, one for each.
  TV_TRY_ASSIGN(auto values, counter::newestDailyValues(cloudWatch, queries, clock.now()));
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    const std::string name = "Aurora cluster " + clusters[i];
    // No value is not the same as zero bytes, so it is an error and not an empty cluster.
    if (!values[i]) {
      return failf("no VolumeBytesUsed metric within the last {} days for {}", counter::kMetricWindowDays, name);
    }
    TV_TRY_ASSIGN(std::int64_t bytes, counter::wholeBytes(values[i]->value, name));
    TV_TRY(counter::addBytes(measured.bytes, bytes, name));
    // The total is only as recent as its stalest part, so the oldest date is kept, not the newest.
    keepOldest(measured.asOf, counter::utcDate(values[i]->at));
  }
  return measured;
}

// ---- DynamoDB

Status addTableBytes(std::int64_t& bytes, const std::string& table,
                     Result<aws::dynamodb::DescribeTableResponse>& described) {
  // The error is moved out of `described`, which is why the parameter is a non-const reference;
  // the answer must not be used afterwards.
  if (!described) return std::unexpected(Error::wrap(std::move(described).error(), "failed to describe table {}", table));
  const std::string name = "table " + table;
  if (!described->TableSizeBytes) return failf("{} is described without its size", name);
  TV_TRY(counter::addBytes(bytes, *described->TableSizeBytes, name));
  // Each index adds to its table: a table of 5 bytes with indexes of 100 and 1000 adds 1105. The
  // answer holds index sizes without names, so messages name the table.
  for (const auto& index : described->GlobalSecondaryIndexSizes) {
    if (!index) return failf("a global secondary index of {} is described without its size", name);
    TV_TRY(counter::addBytes(bytes, *index, name));
  }
  return {};
}

// The listing gives names without sizes, so each page of names is followed by a round of
// DescribeTable requests before the next page is fetched.
Result<counter::Measured> tableBytes(DynamoDBClient& client) {
  counter::Measured measured;
  aws::dynamodb::ListTablesRequest request;
  request.Limit = kTablesPerPage;
  Status listed = counter::forEachPage(
      std::move(request), {"DynamoDB", "ListTables", counter::EmptyToken::Ends},
      [&client](const auto& page) {
        return counter::wrapFailure(client.ListTables(page), "failed to list DynamoDB tables");
      },
      [&client, &measured](const aws::dynamodb::ListTablesResponse& response) -> Status {
        // Has to outlive the forEachAnswer call, which works on a span over it, and must not
        // change meanwhile, since the answers are matched to it by index.
        std::vector<aws::dynamodb::DescribeTableRequest> tables;
        for (const std::string& table : response.TableNames) tables.push_back({table});
        return counter::forEachAnswer(
            std::span<const aws::dynamodb::DescribeTableRequest>(tables),
            [&client](auto slice) { return client.DescribeTableBatch(slice); },
            [&tables, &measured](std::size_t i, Result<aws::dynamodb::DescribeTableResponse>& described) {
              // Returning the failure ends the measuring, so the remaining slices are not sent.
              // The index `i` counts across the whole page, not within a slice.
              return addTableBytes(measured.bytes, tables[i].TableName, described);
            });
      });
  TV_TRY(listed);
  return measured;
}

// ---- S3

bool holdsData(std::string_view storageType) {
  // "StandardStorage" passes, "GlacierObjectOverhead" does not. "AllStorageTypes" is the dimension
  // value of the object count, not of a storage class.
  return storageType.find("Overhead") == std::string_view::npos && storageType != "AllStorageTypes";
}

// Gives "" for an absent dimension. As bucketsByRegion refuses empty names, a metric without a
// BucketName then matches no bucket and is dropped.
std::string dimensionValue(const aws::cloudwatch::Metric& metric, std::string_view name) {
  for (const auto& dimension : metric.Dimensions) {
    if (dimension.Name == name) return dimension.Value;
  }
  return "";
}

// Bucket names by region, from the one listing that gives both.
Result<std::map<std::string, std::set<std::string>>> bucketsByRegion(S3Client& s3) {
  // Ordered containers matter here: measureRegion walks the same set more than once and relies on
  // getting the same order each time.
  std::map<std::string, std::set<std::string>> buckets;
  aws::s3::ListBucketsRequest request;
  // S3 includes BucketRegion in its answer only when the request carries a parameter, so dropping
  // this line would make the region check below fail.
  request.MaxBuckets = kBucketsPerPage;
  Status listed = counter::forEachPage(
      std::move(request), {"S3", "ListBuckets", counter::EmptyToken::Ends},
      [&s3](const auto& page) { return counter::wrapFailure(s3.ListBuckets(page), "failed to list S3 buckets"); },
      [&buckets](const aws::s3::ListBucketsResponse& response) -> Status {
        for (const auto& bucket : response.Buckets) {
          if (bucket.Name.value_or("").empty()) return fail("a bucket is listed without a name");
          // The region decides which CloudWatch client is asked, so a bucket without one could not
          // be measured.
          if (bucket.BucketRegion.value_or("").empty()) return failf("bucket {} is listed without its region", *bucket.Name);
          buckets[*bucket.BucketRegion].insert(*bucket.Name);
        }
        return {};
      });
  TV_TRY(listed);
  return buckets;
}

// The BucketSizeBytes metrics of data-holding storage types of `buckets`, as CloudWatch lists them.
Result<std::vector<aws::cloudwatch::Metric>> sizeMetrics(CloudWatchClient& client, const std::set<std::string>& buckets,
                                                         const std::string& region) {
  std::vector<aws::cloudwatch::Metric> metrics;
  aws::cloudwatch::ListMetricsRequest request;
  request.Namespace = "AWS/S3";
  request.MetricName = "BucketSizeBytes";
  Status listed = counter::forEachPage(
      std::move(request), {"CloudWatch", "ListMetrics", counter::EmptyToken::Ends},
      [&client, &region](const auto& page) {
        return counter::wrapFailure(client.ListMetrics(page), "failed to list S3 metrics in region {}", region);
      },
      [&](const aws::cloudwatch::ListMetricsResponse& response) -> Status {
        for (const auto& metric : response.Metrics) {
          // The request filters by metric name alone, so the answer can include buckets that are
          // not in the listing; those are left out here.
          if (buckets.contains(dimensionValue(metric, "BucketName")) && holdsData(dimensionValue(metric, "StorageType")))
            metrics.push_back(metric);
        }
        return {};
      });
  TV_TRY(listed);
  return metrics;
}

// Asks for sizes and object counts in one batch, then reads them back by position. Sizes are
// required, at least one for each bucket; object counts are optional.
Status measureRegion(CloudWatchClient& client, const std::string& region, const std::set<std::string>& buckets,
                     aws::Timestamp now, counter::Measured& measured) {
  TV_TRY_ASSIGN(auto metrics, sizeMetrics(client, buckets, region));
  std::vector<counter::MetricQuery> queries;
  // The size queries come first, one per metric, then one count query per bucket. With 3 metrics
  // and 2 buckets, values[0] to values[2] are sizes and values[3] and values[4] are counts. The
  // loops below depend on this layout.
  for (const auto& metric : metrics) queries.push_back({"AWS/S3", "BucketSizeBytes", metric.Dimensions});
  for (const std::string& bucket : buckets) {
    queries.push_back({"AWS/S3", "NumberOfObjects", {{"BucketName", bucket}, {"StorageType", "AllStorageTypes"}}});
  }
  TV_TRY_ASSIGN(auto values, counter::newestDailyValues(client, queries, now));
  std::set<std::string> sized;
  for (std::size_t i = 0; i < metrics.size(); ++i) {
    if (!values[i]) continue;  // a storage class emptied within the listing's 14 days
    const std::string bucket = dimensionValue(metrics[i], "BucketName");
    const std::string name = "bucket " + bucket;
    TV_TRY_ASSIGN(std::int64_t bytes, counter::wholeBytes(values[i]->value, name));
    TV_TRY(counter::addBytes(measured.bytes, bytes, name));
    keepOldest(measured.asOf, counter::utcDate(values[i]->at));
    // Remembers that the bucket had at least one value, so one silent storage class is passed over
    // while a bucket with none at all is caught by the next loop.
    sized.insert(bucket);
  }
  for (const std::string& bucket : buckets) {
    if (!sized.contains(bucket)) {
      return failf("no BucketSizeBytes metric within the last {} days for bucket {} in region {}",
                   counter::kMetricWindowDays, bucket, region);
    }
  }
  // The first count sits right behind the sizes. `at` advances on each pass, also when the pass
  // ends in `continue`, to stay in step with `buckets`.
  std::size_t at = metrics.size();
  for (const std::string& bucket : buckets) {
    const auto& objects = values[at++];
    // One bucket without a count withdraws the object total for good: `measured` is shared by all
    // regions, and an unset total stays unset for the buckets after it. The bytes are kept.
    if (!objects || !measured.objects) {
      measured.objects.reset();
      continue;
    }
    // wholeBytes serves for the count as well, turning the metric's value into an integer.
    TV_TRY_ASSIGN(std::int64_t count, counter::wholeBytes(objects->value, "the objects of bucket " + bucket));
    *measured.objects += count;
  }
  return {};
}

Result<counter::Measured> storedBucketBytes(S3Client& s3, const CloudWatchForRegion& cloudWatch, const Clock& clock) {
  TV_TRY_ASSIGN(auto byRegion, bucketsByRegion(s3));
  counter::Measured measured;
  // Starts at 0 and not unset, because measureRegion adds only to a total that is set. An account
  // without buckets therefore reports 0 objects.
  measured.objects = 0;
  // Read once, so that all regions are measured against the same point in time however long the
  // calls take.
  const aws::Timestamp now = clock.now();
  for (const auto& [region, buckets] : byRegion) {
    auto client = cloudWatch(region);
    TV_TRY(measureRegion(*client, region, buckets, now, measured));
  }
  return measured;
}

}  // namespace

// The closure owns a share of the client, so the client lives as long as the gauge. Nothing is
// requested until Call() runs.
std::unique_ptr<CapacityGauge> NewEfsGauge(std::shared_ptr<EFSClient> client) {
  return std::make_unique<FunctionGauge>([client = std::move(client)] {
    return counter::finishMeasure(meteredBytes(*client), "AWS::EFS::FileSystem", "metered bytes");
  });
}

std::unique_ptr<CapacityGauge> NewRdsGauge(std::shared_ptr<RDSClient> rds, std::shared_ptr<CloudWatchClient> cloudWatch,
                                           std::shared_ptr<const Clock> clock) {
  return std::make_unique<FunctionGauge>(
      [rds = std::move(rds), cloudWatch = std::move(cloudWatch), clock = std::move(clock)] {
        // The label names both kinds of bytes, because the total mixes allocated with billed
        // storage.
        return counter::finishMeasure(allocatedAndBilledBytes(*rds, *cloudWatch, *clock), "AWS::RDS::DBInstance",
                                      "allocated bytes (Aurora: billed bytes)");
      });
}

std::unique_ptr<CapacityGauge> NewDynamoDbGauge(std::shared_ptr<DynamoDBClient> client) {
  return std::make_unique<FunctionGauge>([client = std::move(client)] {
    return counter::finishMeasure(tableBytes(*client), "AWS::DynamoDB::Table", "stored bytes");
  });
}

// Keeps the function that yields clients, not a client, since the regions are known only after the
// buckets have been listed.
std::unique_ptr<CapacityGauge> NewBucketGauge(std::shared_ptr<S3Client> s3, CloudWatchForRegion cloudWatch,
                                              std::shared_ptr<const Clock> clock) {
  return std::make_unique<FunctionGauge>(
      [s3 = std::move(s3), cloudWatch = std::move(cloudWatch), clock = std::move(clock)] {
        return counter::finishMeasure(storedBucketBytes(*s3, cloudWatch, *clock), "AWS::S3::Bucket", "stored bytes");
      });
}

}  // namespace tv
