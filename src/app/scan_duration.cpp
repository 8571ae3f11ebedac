/*
 * Turns an elapsed time into the scan's closing line by cutting it down to whole units.
 */
#include "app/scan_duration.h"

#include <fmt/format.h>

namespace tv {

std::string formatScanDuration(std::chrono::steady_clock::duration elapsed) {
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(elapsed).count();
  // Seconds left after the minutes: 125 % 60 = 5.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() % 60;
  if (minutes <= 0) return fmt::format("\nScan completed in {} seconds.\n", seconds);
  return fmt::format("\nScan completed in {} minutes {} seconds.\n", minutes, seconds);
}

}  // namespace tv
