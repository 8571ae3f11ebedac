#include "scanner/side_by_side_sweep.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/diag_sink.h"
#include "scanner/pair_output.h"

namespace tv {
namespace {

struct PairInFlight {
  PairInFlight(std::size_t pairIndex, Logger& runLog, std::atomic<std::size_t>& heldBytes)
      : index(pairIndex), output(runLog, &heldBytes) {}

  const std::size_t index;
  PairOutput output;
  ResourceTotals totals;
};

// What a pair not yet released costs beside the output it holds back.
constexpr std::size_t kPairAllowance = sizeof(PairInFlight) + 2 * sizeof(void*);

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

class PairSweep {
 public:
  PairSweep(std::size_t count, Logger& runLog, const PairWork& work, std::size_t heldBytesBound)
      : count_(count), runLog_(runLog), work_(work), heldBytesBound_(heldBytesBound) {}

  ~PairSweep() {
    {
      std::lock_guard lock(mutex_);
      nextToStart_ = count_;
    }
    changed_.notify_all();
  }

  // Starts up to `threads` threads; fewer when the system has no more to give.
  void startThreads(std::size_t threads) {
    for (std::size_t started = 0; started < threads; ++started) {
      try {
        threads_.emplace_back([this] { takePairs(); });
      } catch (const std::system_error&) {
        return;
      }
    }
  }

  // Without threads, the calling thread runs each pair once it has released it.
  bool runsHere() const { return threads_.empty(); }

  // The first pair not yet released, once it has started (without threads: started, not run).
  PairInFlight& awaitFirst() {
    std::unique_lock lock(mutex_);
    if (runsHere()) return startNext();
    changed_.wait(lock, [this] { return !pending_.empty(); });
    return *pending_.front();
  }

  // Forgets the first pair, released and finished, and lets a waiting pair start.
  void dropFirst() {
    {
      std::lock_guard lock(mutex_);
      pending_.pop_front();
      heldBytes_.fetch_sub(kPairAllowance);
    }
    changed_.notify_all();
  }

 private:
  void takePairs() {
    for (;;) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return nextToStart_ == count_ || heldBytes_.load() < heldBytesBound_; });
      if (nextToStart_ == count_) return;
      PairInFlight& pair = startNext();
      lock.unlock();
      scanPair(pair, work_);
    }
  }

  // Called with the lock held.
  PairInFlight& startNext() {
    heldBytes_.fetch_add(kPairAllowance);
    pending_.push_back(std::make_unique<PairInFlight>(nextToStart_++, runLog_, heldBytes_));
    changed_.notify_all();
    return *pending_.back();
  }

  const std::size_t count_;
  Logger& runLog_;
  const PairWork& work_;
  const std::size_t heldBytesBound_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t nextToStart_ = 0;
  std::atomic<std::size_t> heldBytes_ = 0;
  // The pairs started and not yet released, in sweep order.
  std::deque<std::unique_ptr<PairInFlight>> pending_;
  std::vector<std::jthread> threads_;  // declared last: joined before the pairs they work on go
};

}  // namespace

void scanSideBySide(std::size_t count, std::size_t limit, Logger& runLog, const PairWork& work,
                    const std::function<void(std::size_t index)>& announce, ResourceTotals& totals,
                    std::size_t heldBytesBound) {
  PairSweep sweep(count, runLog, work, heldBytesBound);
  sweep.startThreads(std::min(std::max<std::size_t>(limit, 1), count));
  for (std::size_t released = 0; released < count; ++released) {
    PairInFlight& first = sweep.awaitFirst();
    announce(first.index);
    first.output.release();
    if (sweep.runsHere()) scanPair(first, work);
    first.output.waitUntilFinished();
    addTo(totals, first.totals);
    sweep.dropFirst();
  }
}

}  // namespace tv
