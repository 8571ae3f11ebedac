#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tv::aws::ec2 {

struct Filter {
  std::string Name;
  std::vector<std::string> Values;
};

struct DescribeInstancesRequest {
  std::vector<Filter> Filters;
  std::optional<std::string> NextToken;
};

struct Instance {
  std::optional<std::string> InstanceId;
};

struct Reservation {
  std::vector<Instance> Instances;
};

struct DescribeInstancesResponse {
  std::vector<Reservation> Reservations;
  std::optional<std::string> NextToken;
};

// Sent empty: no RegionNames, no Filters, AllRegions unset, no dry run.
struct DescribeRegionsRequest {};

struct Region {
  std::optional<std::string> RegionName;
};

struct DescribeRegionsResponse {
  std::vector<Region> Regions;
};

}  // namespace tv::aws::ec2
