#pragma once
// The running totals of one sweep, one per resource category.

#include <cstdint>

namespace tv {

struct ResourceTotals {
  std::int64_t Buckets = 0;
  std::int64_t ContainerHosts = 0;
  std::int64_t ContainerRegistryImages = 0;
  std::int64_t Databases = 0;
  std::int64_t NonOsDisks = 0;
  std::int64_t ServerlessContainers = 0;
  std::int64_t ServerlessFunctions = 0;
  std::int64_t VirtualMachines = 0;

  bool operator==(const ResourceTotals&) const = default;
};

}  // namespace tv
