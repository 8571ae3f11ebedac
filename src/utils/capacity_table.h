#pragma once
// The capacity table printed after the totals table when sizes are measured: one row per category
// that has a size, in the totals table's order, with its size and what the size measures.
//
// Sizes are binary: GiB (2^30 bytes) with one decimal below 1024 GiB, TiB (2^40) with one decimal
// from there on, thousands grouped with commas. A category some of whose sizes could not be had
// shows what was measured followed by "*" (at least that much), and a note under the table says
// where the failures are.

#include <cstdint>
#include <string>
#include <string_view>

#include "interfaces/capacity_totals.h"
#include "utils/console_table.h"

namespace tv {

// "0.0 GiB", "1,023.9 GiB", "1.0 TiB".
std::string binarySize(std::int64_t bytes);

// The category that the sizes of `resourceType` add to, or nullptr for a type without a size.
CategoryCapacity CapacityTotals::*capacityForResourceType(std::string_view resourceType);

ConsoleTable capacityTable(const CapacityTotals& totals);

// The table's lines and, when a size failed, the note naming `capacityLogName`.
std::string capacityTableText(const CapacityTotals& totals, std::string_view capacityLogName, bool color);

}  // namespace tv
