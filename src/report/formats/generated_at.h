#pragma once
// When a report was made, as the HTML page and the workbook state it. It comes from
// SOURCE_DATE_EPOCH (seconds since 1970, UTC) when that is set, so that a build or a test can make
// the same bytes twice; otherwise from the clock. SOURCE_DATE_EPOCH must lie within the years the
// workbook's dates and the page's text can hold (up to the end of 9999).

#include <ctime>
#include <string>

#include "base/clock.h"
#include "base/environment.h"
#include "base/error.h"

namespace tv::report {

struct GeneratedAt {
  std::time_t seconds = 0;  // since 1970, UTC

  // "2026-12-17 06:30 UTC"
  std::string text() const;
};

inline constexpr std::time_t kLastSourceDateEpoch = 253402300799;  // 9999-12-31 23:59:59 UTC

// SOURCE_DATE_EPOCH when it is set, else the clock's time. Fails when it is set and is not a whole
// number of seconds from 0 to kLastSourceDateEpoch.
Result<GeneratedAt> generatedAt(const Environment& environment, const Clock& clock);

}  // namespace tv::report
