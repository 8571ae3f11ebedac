#pragma once
// The pairs of a sweep scanned side by side, with the output of one pair after the other.
//
// `limit` kept threads take the pairs in sweep order, one after the other each; a thread moves on
// to the next pair as soon as its pair finishes. Each pair writes to a PairOutput of its own (its
// run log and its diagnostic sink) and adds to totals of its own. The calling thread releases the
// pairs in sweep order: the announcement of a pair, then its output, held back until then, then
// its totals added to the sweep's. A pair's output passes straight through once the pair is
// released, so the pair being waited for reports as it goes.
//
// A finished pair waits for its release without holding a thread. What the pairs not yet
// released hold back (their output, and a fixed allowance per pair) is bounded: once it reaches
// `heldBytesBound`, no further pair starts until releases bring it below.

#include <cstddef>
#include <functional>

#include "interfaces/logger.h"
#include "interfaces/resource_totals.h"

namespace tv {

// 16 MiB: a finished pair holds a few KB, so some thousands of pairs may wait behind a slow one.
inline constexpr std::size_t kHeldOutputBound = std::size_t{16} << 20;

// The work of pair `index`: writes to `log`, adds to `totals`. Runs on one of the sweep's threads,
// so it must be safe to run for several pairs at once.
using PairWork = std::function<void(std::size_t index, Logger& log, ResourceTotals& totals)>;

// Runs `work` for the pairs 0 to `count` - 1, at most `limit` at a time (0 counts as 1). Calls
// `announce(index)` on the calling thread just before the output of pair `index` is released.
// Returns when every pair has been released; the sweep's `totals` then hold every pair's.
void scanSideBySide(std::size_t count, std::size_t limit, Logger& runLog, const PairWork& work,
                    const std::function<void(std::size_t index)>& announce, ResourceTotals& totals,
                    std::size_t heldBytesBound = kHeldOutputBound);

}  // namespace tv
