#pragma once
// The closing lines of a scan that missed something: how much it missed, in exact numbers, and
// where the detail is. A few lines whatever the number of failures; none for a complete scan.

#include <string>
#include <string_view>
#include <vector>

#include "scanner/scan_failures.h"

namespace tv {

// The diagnostic lines that close a run whose scan missed what `failures` holds, for a run log
// named `runLogName`; empty when nothing was missed.
std::vector<std::string> incompleteScanSummary(const ScanFailures& failures, std::string_view runLogName);

}  // namespace tv
