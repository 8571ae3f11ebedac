#pragma once
// The trail table of the trail report: for each trail, in order, a "Trail", an "S3" and an "SNS"
// row, each only when its value is non-empty.

#include <vector>

#include "cloudtrail/trail_info.h"
#include "utils/console_table.h"

namespace tv {

ConsoleTable trailTable(const std::vector<TrailInfo>& trailInfos);

// Prints the trail table on standard output; fails as ConsoleTable::print does.
Status PrintTable(const std::vector<TrailInfo>& trailInfos);

}  // namespace tv
