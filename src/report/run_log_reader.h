#pragma once
// Reads a run log: each four-field record (account, region, resource type, count) adds its count
// to the category of its resource type, each one-field record is a message. Anything else is an
// error that names the input and the line; an unfinished last record (a run that was cut short) is
// left out with a warning.

#include <string>

#include "report/breakdown.h"
#include "report/byte_source.h"
#include "report/run_log_contents.h"
#include "util/error.h"

namespace tv::report {

Result<RunLogContents> readRunLog(ByteSource& source, const std::string& sourceName, Grouping grouping);

}  // namespace tv::report
