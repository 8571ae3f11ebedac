/*
 * Turns a finished image count and the byte sum gathered beside it into one capacity result, where
 * a failed count outranks a size error and either one replaces the bytes.
 */
#include "counter/registry_images.h"

namespace tv::counter {

CapacityResult finishImageSizes(const CounterResult& counted, std::int64_t bytes, const std::optional<Error>& sizeError,
                                std::string resourceType) {
  Result<Measured> measured = Measured{.bytes = bytes, .asOf = ""};
  if (counted.Error) {
    measured = std::unexpected(Error::wrap(*counted.Error, "the images could not be counted"));
  } else if (sizeError) {
    measured = std::unexpected(*sizeError);
  }
  return finishMeasure(std::move(measured), std::move(resourceType), "compressed image bytes");
}

}  // namespace tv::counter
