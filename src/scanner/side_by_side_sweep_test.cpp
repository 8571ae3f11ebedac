#include "scanner/side_by_side_sweep.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "counter/diag_capture_for_tests.h"
#include "base/diag_log.h"

namespace tv {
namespace {

using namespace std::chrono_literals;
using Record = std::vector<std::string>;

// A run log that worker threads may look at while the sweep writes to it.
class SharedRunLog : public Logger {
 public:
  Status Close() override { return {}; }
  Status Log(const Record& record) override {
    std::lock_guard lock(mutex_);
    records_.push_back(record);
    return {};
  }
  std::vector<Record> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Record> records_;
};

class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

template <typename Condition>
bool eventually(Condition condition) {
  for (auto waited = 0ms; waited < 10s; waited += 1ms) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}

// Pair i writes a message record and a diagnostic line, then a count record, and adds i to the
// virtual machines; pair 0 waits at the gate before it writes anything.
struct SweepProbe {
  static constexpr std::size_t kPairs = 12;
  static constexpr std::size_t kLimit = 3;

  SharedRunLog runLog;
  Gate firstPairGate;
  std::atomic<std::size_t> started = 0;
  std::atomic<std::size_t> finished = 0;
  std::atomic<std::size_t> running = 0;
  std::atomic<std::size_t> mostRunning = 0;
  std::atomic<std::size_t> announced = 0;
  std::vector<std::size_t> announcements;  // only the sweep's thread touches it

  PairWork work() {
    return [this](std::size_t index, Logger& log, ResourceTotals& totals) {
      started.fetch_add(1);
      std::size_t now = running.fetch_add(1) + 1;
      std::size_t most = mostRunning.load();
      while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
      }
      if (index == 0) firstPairGate.pass();
      (void)log.Logf("Failed to count something in pair {}", index);
      diag::logf("Error counting pair {}", index);
      (void)log.Log({"account", fmt::format("region-{}", index), "AWS::EC2::Instance", std::to_string(index)});
      totals.VirtualMachines += static_cast<std::int64_t>(index);
      running.fetch_sub(1);
      finished.fetch_add(1);
    };
  }
  std::function<void(std::size_t)> announce() {
    return [this](std::size_t index) {
      announcements.push_back(index);
      announced.fetch_add(1);
    };
  }

  void expectEveryPairInOrder(testing::DiagCapture& diagnostics, const ResourceTotals& totals) {
    std::vector<Record> expectedRecords;
    std::vector<std::string> expectedDiagnostics;
    std::vector<std::size_t> expectedAnnouncements;
    for (std::size_t i = 0; i < kPairs; ++i) {
      expectedRecords.push_back({fmt::format("Failed to count something in pair {}", i)});
      expectedRecords.push_back({"account", fmt::format("region-{}", i), "AWS::EC2::Instance", std::to_string(i)});
      expectedDiagnostics.push_back(fmt::format("Error counting pair {}", i));
      expectedAnnouncements.push_back(i);
    }
    EXPECT_EQ(runLog.records(), expectedRecords);
    EXPECT_EQ(diagnostics.messages(), expectedDiagnostics);
    EXPECT_EQ(announcements, expectedAnnouncements);
    EXPECT_EQ(totals.VirtualMachines, 66);
    EXPECT_EQ(started.load(), kPairs);
    EXPECT_LE(mostRunning.load(), kLimit);
  }
};

// A slow first pair keeps one thread: the pairs after it run on the others, one after the other,
// and wait for their release without a thread; only the first pair is announced meanwhile.
TEST(SideBySideSweepTest, SlowFirstPairHoldsBackTheOutputButNotTheThreadsBehindIt) {
  SweepProbe probe;
  testing::DiagCapture diagnostics;
  ResourceTotals totals;

  std::thread sweep([&] {
    scanSideBySide(SweepProbe::kPairs, SweepProbe::kLimit, probe.runLog, probe.work(), probe.announce(), totals);
  });
  EXPECT_TRUE(eventually([&] { return probe.finished.load() == SweepProbe::kPairs - 1; }));
  EXPECT_EQ(probe.running.load(), 1u);
  EXPECT_TRUE(eventually([&] { return probe.announced.load() == 1; }));
  EXPECT_TRUE(probe.runLog.records().empty());

  probe.firstPairGate.open();
  sweep.join();
  probe.expectEveryPairInOrder(diagnostics, totals);
}

// Past the bound on what waits for release, no further pair starts: with a bound of one byte the
// slow first pair alone is under way.
TEST(SideBySideSweepTest, WhatWaitsForReleaseIsBoundedInBytes) {
  SweepProbe probe;
  testing::DiagCapture diagnostics;
  ResourceTotals totals;

  std::thread sweep([&] {
    scanSideBySide(SweepProbe::kPairs, SweepProbe::kLimit, probe.runLog, probe.work(), probe.announce(), totals, 1);
  });
  EXPECT_TRUE(eventually([&] { return probe.started.load() == 1; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(probe.started.load(), 1u);

  probe.firstPairGate.open();
  sweep.join();
  probe.expectEveryPairInOrder(diagnostics, totals);
  EXPECT_EQ(probe.mostRunning.load(), 1u);
}

TEST(SideBySideSweepTest, LimitAboveThePairCountAndLimitOneKeepTheOrder) {
  for (std::size_t limit : {std::size_t{1}, std::size_t{64}}) {
    SCOPED_TRACE(limit);
    SweepProbe probe;
    probe.firstPairGate.open();
    testing::DiagCapture diagnostics;
    ResourceTotals totals;
    scanSideBySide(5, limit, probe.runLog, probe.work(), probe.announce(), totals);
    std::vector<std::string> messages = diagnostics.messages();
    EXPECT_EQ(messages, (std::vector<std::string>{"Error counting pair 0", "Error counting pair 1", "Error counting pair 2",
                                                  "Error counting pair 3", "Error counting pair 4"}));
    EXPECT_EQ(probe.announcements, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(probe.runLog.records().size(), 10u);
    EXPECT_EQ(totals.VirtualMachines, 10);
  }
}

// A run log that shows its records on standard error, so one stream shows the order of both.
class StderrRunLog : public Logger {
 public:
  Status Close() override { return {}; }
  Status Log(const Record& record) override {
    diag::writeLine("record " + record.at(0) + "\n");
    return {};
  }
};

// A fatal diagnostic of a later pair ends the run only where the one-by-one sweep would have
// met it: after the output of the slow pair before it, with nothing of the pairs after it.
TEST(SideBySideSweepDeathTest, FatalOfALaterPairWaitsForTheEarlierPairs) {
  // The child starts threads of its own; it re-runs the test binary rather than forking this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto sweep = [] {
    StderrRunLog runLog;
    ResourceTotals totals;
    PairWork work = [](std::size_t index, Logger& log, ResourceTotals&) {
      if (index == 0) std::this_thread::sleep_for(200ms);
      (void)log.Logf("pair {} before", index);
      if (index == 1) diag::fatal("Failed in pair 1");
      diag::logf("pair {} after", index);
    };
    scanSideBySide(4, 4, runLog, work, [](std::size_t index) { diag::writeLine(fmt::format("announce {}\n", index)); },
                   totals);
  };
  EXPECT_EXIT(sweep(), ::testing::ExitedWithCode(1),
              "^announce 0\nrecord pair 0 before\n[0-9/: ]+ pair 0 after\nannounce 1\nrecord pair 1 before\n"
              "[0-9/: ]+ Failed in pair 1\n$");
}

}  // namespace
}  // namespace tv
