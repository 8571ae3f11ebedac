/*
 * Drives the credential cache with a clock moved by hand and a source that replays scripted
 * results, so expiry and retry times are exact and no test has to sleep. The single-threaded tests
 * move the clock and count how often the source was asked. The concurrent ones use the source's
 * gate to hold a call in flight while other threads go through the cache.
 */
#include "aws/credentials/cached_provider.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "aws/config_test_support.h"

namespace tv::aws {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

Credentials expiring(std::string key, Clock::TimePoint expires) {
  Credentials credentials;
  credentials.AccessKeyId = std::move(key);
  credentials.SecretAccessKey = "secret";
  credentials.CanExpire = true;
  credentials.Expires = expires;
  return credentials;
}

// Answers from a script of results, counting calls; an optional gate holds every call until opened.
class ScriptedSource final : public CredentialsProvider {
 public:
  void push(Result<Credentials> result) { script_.push_back(std::move(result)); }
  Result<Credentials> resolve() override {
    {
      std::unique_lock lock(mutex_);
      ++calls_;
      // Announced before waiting at the gate, so waitForCalls() can return while the call is still
      // held there.
      entered_.notify_all();
      open_.wait(lock, [&] { return gate_open_; });
    }
    // The script is touched outside the mutex, which works because the tests fill it before
    // starting threads and the cache lets one call through at a time. The last entry stays in
    // place, so a single pushed error answers every later call.
    auto result = script_.front();
    if (script_.size() > 1) script_.pop_front();
    return result;
  }
  void closeGate() { std::lock_guard lock(mutex_); gate_open_ = false; }
  void openGate() {
    std::lock_guard lock(mutex_);
    gate_open_ = true;
    open_.notify_all();
  }
  void waitForCalls(int count) {
    std::unique_lock lock(mutex_);
    entered_.wait(lock, [&] { return calls_ >= count; });
  }
  int calls() const { std::lock_guard lock(mutex_); return calls_; }

 private:
  mutable std::mutex mutex_;
  std::condition_variable open_, entered_;
  bool gate_open_ = true;
  int calls_ = 0;
  std::deque<Result<Credentials>> script_;
};

struct CacheTest : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
  // Built last, since it takes the clock and source declared above. It uses the default timing: a
  // 5 minute window and a 30 second retry interval.
  std::shared_ptr<CredentialsProvider> cache = makeCachedProvider(source, clock);
};

TEST_F(CacheTest, CredentialsThatCannotExpireAreFetchedOnce) {
  Credentials fixed;
  fixed.AccessKeyId = "AKID";
  source->push(fixed);
  for (int i = 0; i < 3; ++i) {
    clock->advance(24h);
    ASSERT_EQ(cache->resolve()->AccessKeyId, "AKID");
  }
  EXPECT_EQ(source->calls(), 1);
}

TEST_F(CacheTest, RefreshesFiveMinutesBeforeExpiry) {
  const auto start = clock->now();
  source->push(expiring("first", start + 1h));
  source->push(expiring("second", start + 2h));
  EXPECT_EQ(cache->resolve()->AccessKeyId, "first");
  // 54 min plus the 5 min window is 59 min, still short of the 1 h expiry; the next step reaches
  // 55 min 1 s, and the sum passes it.
  clock->advance(54min);
  EXPECT_EQ(cache->resolve()->AccessKeyId, "first");
  EXPECT_EQ(source->calls(), 1);
  clock->advance(1min + 1s);
  EXPECT_EQ(cache->resolve()->AccessKeyId, "second");
  EXPECT_EQ(source->calls(), 2);
}

TEST_F(CacheTest, FailedRefreshKeepsValidCredentialsAndRetriesLater) {
  const auto start = clock->now();
  source->push(expiring("first", start + 10min));
  source->push(std::unexpected(Error("sts unreachable")));
  ASSERT_TRUE(cache->resolve());
  clock->advance(6min);  // inside the refresh window
  EXPECT_EQ(cache->resolve()->AccessKeyId, "first");
  EXPECT_EQ(cache->resolve()->AccessKeyId, "first");
  EXPECT_EQ(source->calls(), 2) << "a failed refresh is not repeated at once";
  // One second more than the retry interval, counted from the failed attempt.
  clock->advance(31s);
  EXPECT_EQ(cache->resolve()->AccessKeyId, "first");
  EXPECT_EQ(source->calls(), 3);
  clock->advance(4min);  // now expired: the error surfaces
  auto result = cache->resolve();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "sts unreachable");
}

TEST_F(CacheTest, ConcurrentCallersShareOneRefresh) {
  const auto start = clock->now();
  source->push(expiring("first", start + 1h));
  source->push(expiring("second", start + 2h));
  ASSERT_TRUE(cache->resolve());
  clock->advance(57min);  // inside the window, still valid

  source->closeGate();
  std::thread refresher([&] { EXPECT_EQ(cache->resolve()->AccessKeyId, "second"); });
  // The call made before the gate closed was the first, so the second is the refresher's; from
  // here on a refresh is known to be in flight.
  source->waitForCalls(2);
  // While the refresh is under way, others get the still-valid credentials at once.
  std::vector<std::thread> readers;
  std::atomic<int> served_first{0};
  for (int i = 0; i < 8; ++i)
    readers.emplace_back([&] { served_first += cache->resolve()->AccessKeyId == "first"; });
  // Joined before the gate opens, so a reader that waited for the refresh would hang here.
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(served_first, 8);
  source->openGate();
  refresher.join();
  EXPECT_EQ(source->calls(), 2);
}

TEST_F(CacheTest, CallersWithoutValidCredentialsAllSeeTheError) {
  source->push(std::unexpected(Error("no credentials")));
  source->closeGate();
  std::vector<std::thread> callers;
  std::atomic<int> failures{0};
  for (int i = 0; i < 6; ++i)
    callers.emplace_back([&] {
      auto result = cache->resolve();
      failures += !result && result.error().text() == "no credentials";
    });
  source->waitForCalls(1);
  source->openGate();
  for (auto& caller : callers) caller.join();
  // The number of source calls is left open: a caller arriving after the first failure finds
  // nothing held and asks the source itself, getting the same scripted error.
  EXPECT_EQ(failures, 6);
}

}  // namespace
}  // namespace tv::aws
