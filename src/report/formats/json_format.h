#pragma once
// The report as one JSON document, for pipelines:
//   { "sources": [log names], "by": ["account", ...], "columns": [value headers],
//     "coverage": { "complete", "accounts" and "pairs" ({"complete","partial","none"}),
//                   "failedCounts", "failedByType" {type: n}, "organizationNotListed" (text or null),
//                   "otherFailures" },
//     "legend": { mark: meaning },
//     "rows": [ { "account", "name" (with -names), "region", "type", "category" (as chosen),
//                 "counts": {column: n}, "total": n, "incomplete": [columns], "coverage" } ],
//     "other": null, or the sum of the rows beyond -top with "rows": k,
//     "total": { "counts", "total", "incomplete" },
//     "messages": { "all": n, "byKind": {kind: n}, "texts": [{"kind","source","line","text"}] (-v) },
//     "unknownTypes": [ {"name", "count", "records", "first"} ] }
// Counts are JSON numbers, texts exact (bytes that are not UTF-8 become U+FFFD).

#include <string>

#include "report/shape/report.h"

namespace tv::report {

std::string jsonReport(const Report& report);

}  // namespace tv::report
