#pragma once
// The eight resource categories of the totals: their labels in the order the tables list them, the
// ResourceTotals field each one adds to, and which resource types (counter classes) feed each.

#include <array>
#include <cstdint>
#include <string_view>

#include "interfaces/resource_totals.h"

namespace tv {

struct ResourceCategory {
  std::string_view label;
  std::int64_t ResourceTotals::*total;
};

// In the order of the totals table.
inline constexpr std::array<ResourceCategory, 8> kResourceCategories{{
    {"Storage Buckets", &ResourceTotals::Buckets},
    {"Container Hosts", &ResourceTotals::ContainerHosts},
    {"Databases", &ResourceTotals::Databases},
    {"Non-OS Disks", &ResourceTotals::NonOsDisks},
    {"Serverless Containers", &ResourceTotals::ServerlessContainers},
    {"Serverless Functions", &ResourceTotals::ServerlessFunctions},
    {"Virtual Machines", &ResourceTotals::VirtualMachines},
    {"Container Registry Images", &ResourceTotals::ContainerRegistryImages},
}};

// The total that the counts of `resourceType` add to, or nullptr for a type that feeds none.
std::int64_t ResourceTotals::*totalForResourceType(std::string_view resourceType);

}  // namespace tv
