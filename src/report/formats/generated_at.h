#pragma once
// When a report was made, as the HTML page and the workbook state it. It comes from
// SOURCE_DATE_EPOCH (seconds since 1970, UTC) when that is set, so that a build or a test can make
// the same bytes twice; otherwise from the clock.

#include <ctime>
#include <string>

#include "base/clock.h"
#include "base/environment.h"

namespace tv::report {

struct GeneratedAt {
  std::time_t seconds = 0;  // since 1970, UTC

  // "2026-12-17 06:30 UTC"
  std::string text() const;
};

// SOURCE_DATE_EPOCH when it holds a whole number of seconds, else the clock's time.
GeneratedAt generatedAt(const Environment& environment, const Clock& clock);

}  // namespace tv::report
