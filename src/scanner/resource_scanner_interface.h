#pragma once
// The one-operation interface through which the sweep runs the scan of one account and region,
// and the factory that builds a scanner for a pair.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "interfaces/aws_types.h"
#include "interfaces/logger.h"
#include "interfaces/resource_totals.h"

namespace tv {

class ResourceScannerInterface {
 public:
  virtual ~ResourceScannerInterface() = default;
  // Scans the pair, adds to the sweep's totals and writes the pair's rows to the run log; returns
  // how many of the pair's counts failed.
  virtual std::size_t Call() = 0;
};

// Builds the scanner of one pair: account id, region, the role credentials, the run log and the
// sweep's totals (shared with the sweep, not owned).
using ScannerFactory = std::function<std::unique_ptr<ResourceScannerInterface>(
    const std::string& accountId, const std::string& region, const Credentials& credentials, Logger& logger,
    ResourceTotals& totals)>;

}  // namespace tv
