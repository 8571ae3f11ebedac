#pragma once
#include <cstdint>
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

// Volumes of every state; at most MaxResults (5 to 500) per page.
struct DescribeVolumesRequest {
  std::optional<std::int32_t> MaxResults;
  std::optional<std::string> NextToken;
};

struct Volume {
  std::optional<std::string> VolumeId;
  std::optional<std::int64_t> Size;  // GiB
};

struct DescribeVolumesResponse {
  std::vector<Volume> Volumes;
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
