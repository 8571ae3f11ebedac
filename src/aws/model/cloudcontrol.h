#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tv::aws::cloudcontrol {

struct ListResourcesRequest {
  std::string TypeName;
  std::optional<std::string> NextToken;
};

// Only the identifier is kept: callers count descriptions, they do not read their properties.
struct ResourceDescription {
  std::optional<std::string> Identifier;
};

struct ListResourcesResponse {
  std::vector<ResourceDescription> ResourceDescriptions;
  std::optional<std::string> NextToken;
};

}  // namespace tv::aws::cloudcontrol
