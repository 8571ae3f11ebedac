#pragma once
// The totals table printed at the end of a sweep: one row per resource category.

#include "interfaces/resource_totals.h"
#include "utils/console_table.h"

namespace tv {

// The table of the eight totals, in the fixed category order, zeros included.
ConsoleTable totalsTable(const ResourceTotals& totals);

// Prints the totals table on standard output; fails as ConsoleTable::print does.
Status PrintTotals(const ResourceTotals& totals);

}  // namespace tv
