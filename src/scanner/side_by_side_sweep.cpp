#include "scanner/side_by_side_sweep.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <system_error>
#include <thread>

#include "scanner/pair_output.h"
#include "base/diag_sink.h"

namespace tv {
namespace {

struct PairInFlight {
  PairInFlight(std::size_t pairIndex, Logger& runLog) : index(pairIndex), output(runLog) {}

  const std::size_t index;
  PairOutput output;
  ResourceTotals totals;
  std::jthread worker;  // declared last: joined before the output and totals it writes to go
};

void addTo(ResourceTotals& sweep, const ResourceTotals& pair) {
  sweep.Buckets += pair.Buckets;
  sweep.ContainerHosts += pair.ContainerHosts;
  sweep.ContainerRegistryImages += pair.ContainerRegistryImages;
  sweep.Databases += pair.Databases;
  sweep.NonOsDisks += pair.NonOsDisks;
  sweep.ServerlessContainers += pair.ServerlessContainers;
  sweep.ServerlessFunctions += pair.ServerlessFunctions;
  sweep.VirtualMachines += pair.VirtualMachines;
}

// The pair's work with every diagnostic of this thread (and of the threads it starts) going to
// the pair's output.
void scanPair(PairInFlight& pair, const PairWork& work) {
  diag::ScopedSink capture(&pair.output);
  work(pair.index, pair.output, pair.totals);
  pair.output.finish();
}

class PairWindow {
 public:
  PairWindow(Logger& runLog, const PairWork& work, const std::function<void(std::size_t)>& announce,
             ResourceTotals& totals)
      : runLog_(runLog), work_(work), announce_(announce), totals_(totals) {}

  std::size_t size() const { return pairs_.size(); }

  // Returns false when no thread could be had; the pair then waits to run when it is released.
  bool start(std::size_t index) {
    auto pair = std::make_unique<PairInFlight>(index, runLog_);
    PairInFlight& started = *pair;
    pairs_.push_back(std::move(pair));
    try {
      started.worker = std::jthread([&started, this] { scanPair(started, work_); });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  void releaseFirst() {
    PairInFlight& first = *pairs_.front();
    announce_(first.index);
    first.output.release();
    if (!first.worker.joinable()) scanPair(first, work_);
    first.output.waitUntilFinished();
    addTo(totals_, first.totals);
    pairs_.pop_front();
  }

  void releaseAll() {
    while (!pairs_.empty()) releaseFirst();
  }

 private:
  Logger& runLog_;
  const PairWork& work_;
  const std::function<void(std::size_t)>& announce_;
  ResourceTotals& totals_;
  std::deque<std::unique_ptr<PairInFlight>> pairs_;
};

}  // namespace

void scanSideBySide(std::size_t count, std::size_t limit, Logger& runLog, const PairWork& work,
                    const std::function<void(std::size_t index)>& announce, ResourceTotals& totals) {
  PairWindow window(runLog, work, announce, totals);
  const std::size_t inFlight = std::max<std::size_t>(limit, 1);
  for (std::size_t index = 0; index < count; ++index) {
    if (window.size() >= inFlight) window.releaseFirst();
    // Without a thread the pair runs here once every pair before it has been released.
    if (!window.start(index)) window.releaseAll();
  }
  window.releaseAll();
}

}  // namespace tv
