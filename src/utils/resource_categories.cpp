/*
 * Answers lookups by scanning the constant tables in the header, so returned pointers stay valid
 * for the whole run.
 */
#include "utils/resource_categories.h"

#include <algorithm>

namespace tv {

const ResourceType* findResourceType(std::string_view name) {
  const auto found = std::ranges::find(kResourceTypes, name, &ResourceType::name);
  return found == kResourceTypes.end() ? nullptr : &*found;
}

std::int64_t ResourceTotals::*totalForResourceType(std::string_view resourceType) {
  const ResourceType* type = findResourceType(resourceType);
  return type == nullptr ? nullptr : type->total;
}

bool categoryAccountWide(const ResourceCategory& category) {
  return std::ranges::all_of(kResourceTypes, [&](const ResourceType& type) {
    // Types of other categories pass automatically. Container Registry Images fails because ECR
    // repositories are not account-wide.
    return type.total != category.total || type.accountWide;
  });
}

}  // namespace tv
