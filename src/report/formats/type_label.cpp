/*
 * Looks a resource type up with findResourceType and sets the description found there before the
 * type, which goes in parentheses.
 */
#include "report/formats/type_label.h"

#include <fmt/format.h>

#include "utils/resource_categories.h"

namespace tv::report {

std::string resourceTypeLabel(std::string_view type) {
  const std::string_view counted = resourceTypeCounted(type);
  return counted.empty() ? std::string(type) : fmt::format("{} ({})", counted, type);
}

std::string_view resourceTypeCounted(std::string_view type) {
  const ResourceType* known = findResourceType(type);
  // The empty view stands for "not found"; resourceTypeLabel tests for it and then returns the
  // type alone.
  return known == nullptr ? std::string_view() : known->counted;
}

}  // namespace tv::report
