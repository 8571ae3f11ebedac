#pragma once
// The stored size of one sweep, per resource category that has one: the bytes measured and how
// many sizes could not be had (those are left out of the bytes, never counted as 0).

#include <cstddef>
#include <cstdint>

namespace tv {

struct CategoryCapacity {
  std::int64_t Bytes = 0;
  std::size_t FailedSizes = 0;

  bool operator==(const CategoryCapacity&) const = default;
};

struct CapacityTotals {
  CategoryCapacity Buckets;
  CategoryCapacity ContainerRegistryImages;
  CategoryCapacity Databases;
  CategoryCapacity NonOsDisks;

  bool operator==(const CapacityTotals&) const = default;
};

}  // namespace tv
