/*
 * Checks the closing line's text around the points where its form or figures change.
 */
#include "app/scan_duration.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

using namespace std::chrono_literals;

TEST(ScanDuration, DropsFractionsAndSwitchesToMinutesAtSixtySeconds) {
  // The cases sit on both sides of the minute boundary: 59.9 s still prints 59 seconds, so nothing
  // is rounded up, and an hour stays 60 minutes.
  const std::pair<std::chrono::steady_clock::duration, const char*> cases[] = {
      {0ns, "\nScan completed in 0 seconds.\n"},
      {400ms, "\nScan completed in 0 seconds.\n"},
      {59900ms, "\nScan completed in 59 seconds.\n"},
      {60s, "\nScan completed in 1 minutes 0 seconds.\n"},
      {61s, "\nScan completed in 1 minutes 1 seconds.\n"},
      {125500ms, "\nScan completed in 2 minutes 5 seconds.\n"},
      {1h, "\nScan completed in 60 minutes 0 seconds.\n"},
  };
  for (const auto& [elapsed, expected] : cases) {
    EXPECT_EQ(formatScanDuration(elapsed), expected)
        << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
  }
}

}  // namespace
}  // namespace tv
