#pragma once
// Reads a run log into the report's contents: each four-field record (account, region, resource
// type, count) is a count of the estate, each one-field record a message, whose kind is counted
// and whose text is kept only when asked; the failure messages also mark what they left out (a
// failed count, a pair without credentials, an account not described). Anything else is an error
// that names the input and the line; an unfinished last record (a run that was cut short) is left
// out with a warning. Input that holds no run-log record at all is an error naming the input.
//
// Memory: a record costs at most four fields of kMaxFieldBytes each, whatever the input; what
// stays is the estate (estate.h), whose keys are bounded (field_bounds.h: a count whose account id
// is not twelve digits, or whose region or type is too long, is an error naming the line), and,
// with message texts kept, the messages.

#include <cstddef>
#include <string>

#include "report/read/byte_source.h"
#include "report/read/run_log_contents.h"
#include "base/error.h"

namespace tv::report {

// Far above any field the scan writes (its longest, a failure message, holds a few kilobytes).
inline constexpr std::size_t kMaxFieldBytes = std::size_t{1} << 20;

// Adds one run log to `contents` (call once per log, in the order given).
Status readRunLog(ByteSource& source, const std::string& sourceName, RunLogContents& contents, bool keepMessageTexts);

}  // namespace tv::report
