#pragma once
// The coverage of an estate, counted from its triples and failures.

#include "report/shape/coverage.h"
#include "report/read/run_log_contents.h"

namespace tv::report {

CoverageSummary coverageOf(const RunLogContents& contents);

}  // namespace tv::report
