#pragma once
// The two ends of every counter's life: the constructed result, and the result of a finished
// count with the diagnostic line that a failed count writes.

#include <cstdint>
#include <functional>
#include <string>

#include "interfaces/counter.h"
#include "base/error.h"

namespace tv::counter {

// Count 0, the counter's class, no error, empty suggestion.
CounterResult presetResult(std::string counterClass);

// The result of a count: the count and no suggestion after success; after a failure count 0, the
// error, the text of `permissionSuggestion` (empty when there is no function) and one line
// "Error counting <class>: <error>" on the diagnostic log.
CounterResult finishCount(Result<std::int64_t> counted, std::string counterClass,
                          const std::function<std::string()>& permissionSuggestion);

}  // namespace tv::counter
