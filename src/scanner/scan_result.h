#pragma once
// What a scan gives back to the run driver. A failed scan returns the empty ScanResult.

#include <vector>

#include "config/config.h"
#include "interfaces/aws_types.h"
#include "scanner/scan_failures.h"

namespace tv {

struct ScanResult {
  ClientConfig Config;               // the scan's configuration, loaded with the command-line region
  tv::Credentials Credentials;       // the start-up role's credentials; empty when no role was named
  tv::Config UserConfig;             // a copy of the run configuration
  std::vector<OrgAccount> OrgAccounts;  // the accounts the sweep visited, in sweep order
  ScanFailures Failures;             // what the scan could not count
};

}  // namespace tv
