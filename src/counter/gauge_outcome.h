#pragma once
// The end of every capacity gauge's life: the result of a finished measure, with the diagnostic
// line that a failed measure writes. GiB are binary: 2^30 bytes.

#include <cstdint>
#include <optional>
#include <string>

#include "interfaces/capacity_gauge.h"
#include "base/error.h"

namespace tv::counter {

inline constexpr std::int64_t kBytesPerGiB = std::int64_t{1} << 30;

// What a successful measure found.
struct Measured {
  std::int64_t bytes = 0;
  std::string asOf;                    // YYYY-MM-DD for CloudWatch figures
  std::optional<std::int64_t> objects = std::nullopt;
};

// The result of a measure: its bytes after success; after a failure no bytes, the error and one
// line "Error measuring <type>: <error>" on the diagnostic log.
CapacityResult finishMeasure(Result<Measured> measured, std::string resourceType, std::string measure);

// Adds `gib` GiB to `bytes`; fails instead of overflowing, naming `what`.
Status addGiB(std::int64_t& bytes, std::int64_t gib, std::string_view what);
// Adds `more` bytes to `bytes`; fails instead of overflowing, naming `what`.
Status addBytes(std::int64_t& bytes, std::int64_t more, std::string_view what);

}  // namespace tv::counter
