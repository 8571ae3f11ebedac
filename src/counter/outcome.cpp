/*
 * Builds a counter's result before and after its count. finishCount starts from presetResult, so a
 * failed count keeps the preset values beside its error.
 */
#include "counter/outcome.h"

#include <utility>

#include "base/diag_log.h"

namespace tv::counter {

CounterResult presetResult(std::string counterClass) {
  CounterResult result;
  result.CounterClass = std::move(counterClass);
  return result;
}

CounterResult finishCount(Result<std::int64_t> counted, std::string counterClass,
                          const std::function<std::string()>& permissionSuggestion) {
  CounterResult result = presetResult(std::move(counterClass));
  if (counted) {
    result.Count = *counted;
    return result;
  }
  result.Error = std::move(counted).error();
  // Calling an empty std::function would throw, hence the test; the text is built only for a
  // failed count.
  if (permissionSuggestion) result.PermissionSuggestion = permissionSuggestion();
  diag::logf("Error counting {}: {}", result.CounterClass, *result.Error);
  return result;
}

}  // namespace tv::counter
