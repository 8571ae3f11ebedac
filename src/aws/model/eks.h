/*
 * Records for listing EKS clusters page by page; the answer holds names, not ARNs.
 */
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tv::aws::eks {

struct ListClustersRequest {
  std::optional<std::string> NextToken;
};

struct ListClustersResponse {
  std::vector<std::string> Clusters;
  std::optional<std::string> NextToken;
};

}  // namespace tv::aws::eks
