#pragma once
// The pairs of a sweep scanned side by side, with the output of one pair after the other.
//
// Each pair runs on a thread of its own, writing to a PairOutput of its own (its run log and its
// diagnostic sink) and adding to totals of its own. The pairs are released in sweep order: the
// announcement of a pair, then its output, held back until then, then its totals added to the
// sweep's. A pair's output passes straight through once the pair is released, so the pair being
// waited for reports as it goes. At most `limit` pairs are in flight, counting those that have
// finished but wait for an earlier one to be released: pair k + limit starts only once pair k has
// been released.

#include <cstddef>
#include <functional>

#include "interfaces/logger.h"
#include "interfaces/resource_totals.h"

namespace tv {

// The work of pair `index`: writes to `log`, adds to `totals`. Runs on the pair's own thread, so
// it must be safe to run for several pairs at once.
using PairWork = std::function<void(std::size_t index, Logger& log, ResourceTotals& totals)>;

// Runs `work` for the pairs 0 to `count` - 1, at most `limit` at a time (0 counts as 1). Calls
// `announce(index)` on the calling thread just before the output of pair `index` is released.
// Returns when every pair has been released; the sweep's `totals` then hold every pair's.
void scanSideBySide(std::size_t count, std::size_t limit, Logger& runLog, const PairWork& work,
                    const std::function<void(std::size_t index)>& announce, ResourceTotals& totals);

}  // namespace tv
