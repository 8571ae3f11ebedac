#pragma once
// A resource type as a reader sees it: what its count is, then the type itself.

#include <string>
#include <string_view>

namespace tv::report {

// "ECS running containers (AWS::ECS::Cluster)"; a type of no category stays as it is.
std::string resourceTypeLabel(std::string_view type);

// "ECS running containers"; empty for a type of no category.
std::string_view resourceTypeCounted(std::string_view type);

}  // namespace tv::report
