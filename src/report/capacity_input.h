#pragma once
// The capacity logs that -measure capacity reads: aws-tallyvane-capacity.csv beside each run log,
// read into the table's view. Every run log needs one: a run log read from standard input, one of
// a scan that was interrupted (which leaves none) and one without a capacity log beside it are
// errors, never a table of zeros.

#include <cstdint>
#include <string>
#include <vector>

#include "report/read/estate.h"
#include "report/report_options.h"
#include "base/error.h"

namespace tv::report {

// A capacity log and the run logs it is beside, by their index in the order given.
struct CapacityLogPlace {
  std::string path;
  std::vector<std::uint32_t> runLogs;
};

// Each capacity log once; none without -measure capacity. The run logs read from standard input
// are not beside any.
std::vector<CapacityLogPlace> capacityLogPlaces(const ReportOptions& options);

// Reads the capacity logs into `view.sizes`. `interrupted` says, per run log in the order given,
// whether it ends with the record of an interrupted scan. Fails naming the run log that has no
// capacity log, or the file (and the line) that cannot be read.
Status readCapacityInto(const ReportOptions& options, const std::vector<bool>& interrupted, const Estate& estate,
                        TableView& view);

}  // namespace tv::report
