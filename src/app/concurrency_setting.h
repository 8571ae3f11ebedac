#pragma once
// TALLYVANE_CONCURRENCY: how many account-region pairs a sweep scans at once.

#include <cstddef>

#include "base/environment.h"
#include "base/error.h"

namespace tv {

inline constexpr const char* kConcurrencyVariable = "TALLYVANE_CONCURRENCY";
inline constexpr std::size_t kMaxConcurrency = 64;
// Unset or empty. Pairs are mostly waiting on the network, so many side by side cost little
// memory and CPU (README, "Scale benchmark").
inline constexpr std::size_t kDefaultConcurrency = 32;

// Unset or empty: kDefaultConcurrency; 1 scans one pair after the other. Otherwise a whole number from 1 to 64, written in
// decimal digits alone (leading zeros allowed). Anything else fails with the operator's message
// "Invalid TALLYVANE_CONCURRENCY %q: want a whole number from 1 to 64".
Result<std::size_t> concurrencySetting(const Environment& environment);

}  // namespace tv
