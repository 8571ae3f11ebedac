#pragma once
// The resource types whose stored size a scan with -CAPACITY measures, and the categories they
// make up (every type of Storage Buckets, Databases, Non-OS Disks and Container Registry Images).

#include <string_view>

#include "utils/resource_categories.h"

namespace tv::report {

bool hasSize(std::string_view resourceType);

// Whether the types that feed `category` have a size.
bool categoryHasSize(const ResourceCategory& category);

}  // namespace tv::report
