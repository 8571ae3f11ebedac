#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tv::aws::cloudtrail {

// Sent empty: no trailNameList, includeShadowTrails unset.
struct DescribeTrailsRequest {};

struct Trail {
  std::optional<std::string> TrailARN;
  std::optional<bool> IsOrganizationTrail;
  std::optional<std::string> S3BucketName;
};

struct DescribeTrailsResponse {
  std::vector<Trail> TrailList;
};

}  // namespace tv::aws::cloudtrail
