#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tv::aws::rds {

// NextToken is the wire's Marker, in requests and answers alike.
struct DescribeDBInstancesRequest {
  std::optional<std::int32_t> MaxRecords;  // 20 to 100
  std::optional<std::string> NextToken;
};

struct DBInstance {
  std::optional<std::string> DBInstanceIdentifier;
  std::optional<std::string> Engine;
  std::optional<std::int64_t> AllocatedStorage;  // GiB; not the storage of an Aurora cluster
};

struct DescribeDBInstancesResponse {
  std::vector<DBInstance> DBInstances;
  std::optional<std::string> NextToken;
};

struct DescribeDBClustersRequest {
  std::optional<std::int32_t> MaxRecords;  // 20 to 100
  std::optional<std::string> NextToken;
};

struct DBCluster {
  std::optional<std::string> DBClusterIdentifier;
  std::optional<std::string> Engine;
};

struct DescribeDBClustersResponse {
  std::vector<DBCluster> DBClusters;
  std::optional<std::string> NextToken;
};

}  // namespace tv::aws::rds
