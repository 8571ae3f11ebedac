/*
 * Turns a finished measure into a CapacityResult and adds sizes to a running byte total. addGiB
 * converts its figure and leaves the addition to addBytes; when either fails, the total keeps its
 * old value.
 */
#include "counter/gauge_outcome.h"

#include <limits>
#include <utility>

#include "base/diag_log.h"

namespace tv::counter {

CapacityResult finishMeasure(Result<Measured> measured, std::string resourceType, std::string measure) {
  CapacityResult result;
  result.ResourceType = std::move(resourceType);
  result.Measure = std::move(measure);
  if (measured) {
    result.Bytes = measured->bytes;
    result.AsOf = std::move(measured->asOf);
    result.Objects = measured->objects;
    return result;
  }
  result.Error = std::move(measured).error();
  diag::logf("Error measuring {}: {}", result.ResourceType, *result.Error);
  return result;
}

Status addBytes(std::int64_t& bytes, std::int64_t more, std::string_view what) {
  if (more < 0) return failf("{} has a negative size: {}", what, more);
  // Compares by subtraction because bytes + more could itself overflow; with `more` not negative,
  // the subtraction cannot.
  if (bytes > std::numeric_limits<std::int64_t>::max() - more) return failf("the size of {} is out of range", what);
  bytes += more;
  return {};
}

Status addGiB(std::int64_t& bytes, std::int64_t gib, std::string_view what) {
  if (gib < 0) return failf("{} has a negative size: {}", what, gib);
  // The quotient is 8589934591, so 8589934592 GiB, which is 2^63 bytes, is refused before the
  // multiplication could overflow.
  if (gib > std::numeric_limits<std::int64_t>::max() / kBytesPerGiB) return failf("the size of {} is out of range", what);
  return addBytes(bytes, gib * kBytesPerGiB, what);
}

}  // namespace tv::counter
