#include "aws/retry/clock_skew.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "aws/retry/clock_skew_table.h"

namespace tv::aws {
namespace {

using namespace std::chrono_literals;

TEST(ClockSkewTest, ParsesHttpDatesOfPlausibleServerTimesOnly) {
  auto date = parseHttpDate("Tue, 15 Dec 2026 03:13:25 GMT");
  ASSERT_TRUE(date);
  EXPECT_EQ(std::chrono::system_clock::to_time_t(*date), 1797304405);
  for (const char* refused : {"2026-12-15T03:13:25Z", "Tue, 15 Dec 2026 03:13:25 GMT trailing",
                              "Fri, 31 Dec 9999 00:00:00 GMT", "Fri, 31 Dec 1700 00:00:00 GMT",
                              "Sat, 01 Jan 2263 00:00:00 GMT", "Fri, 31 Dec 1999 23:59:59 GMT",
                              "Sun, 01 Jan 2200 00:00:00 GMT"})
    EXPECT_FALSE(parseHttpDate(refused)) << refused;
  EXPECT_TRUE(parseHttpDate("Sat, 01 Jan 2000 00:00:00 GMT"));
  EXPECT_TRUE(parseHttpDate("Tue, 31 Dec 2199 23:59:59 GMT"));
}

// The usual form is read on a fast path; the forms it leaves to the general reading come out as
// the general reading gives them.
TEST(ClockSkewTest, ReadsEveryFormOfAnHttpDateAsTheGeneralReadingDoes) {
  const std::vector<std::pair<const char*, std::time_t>> cases = {
      {"Sat, 29 Feb 2020 23:59:59 GMT", 1583020799},
      {"Thu, 01 Jan 2032 00:00:00 GMT", 1956528000},
      {"tue, 15 DEC 2026 03:13:25 GMT", 1797304405},
      {"Tue,  15 Dec 2026 03:13:25 GMT", 1797304405},
      {"Tue, 15 Dec 2026 3:13:25 GMT", 1797304405},
      {"Mon, 31 Feb 2025 00:00:00 GMT", 1740960000},  // a day February lacks runs on into March
  };
  for (const auto& [text, epochSeconds] : cases) {
    auto date = parseHttpDate(text);
    ASSERT_TRUE(date) << text;
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*date), epochSeconds) << text;
  }
  for (const char* refused : {"Tue, 15 Dec 2026 24:13:25 GMT", "Tue, 15 Dec 2026 03:13:25 UTC", "Xyz, 15 Dec 2026 03:13:25 GMT",
                              "Tue, 15 Dxx 2026 03:13:25 GMT", "Tue, 1a Dec 2026 03:13:25 GMT"})
    EXPECT_FALSE(parseHttpDate(refused)) << refused;
}

TEST(ClockSkewTest, LearnsAtOnceButObservesOnlyASignificantChange) {
  const auto server = *parseHttpDate("Tue, 15 Dec 2026 03:13:25 GMT");
  ClockSkew skew;
  EXPECT_EQ(skew.learn(server, server - 10min), 600000ms);
  EXPECT_EQ(skew.adjust(server - 10min), server);

  skew.observe(server, server - 12min);  // off by two minutes: kept
  EXPECT_EQ(skew.offset(), 10min);
  skew.observe(server, server + 1h);  // off by seventy: taken
  EXPECT_EQ(skew.offset(), -1h);
  skew.observe(server, server);  // the clock was set right
  EXPECT_EQ(skew.offset(), 0ms);

  // The plausible extremes against a local clock at either end of its range stay representable.
  const auto earliest = *parseHttpDate("Sat, 01 Jan 2000 00:00:00 GMT");
  const auto latest = *parseHttpDate("Tue, 31 Dec 2199 23:59:59 GMT");
  EXPECT_GT(skew.learn(latest, Clock::TimePoint{}).count(), 0);
  EXPECT_LT(skew.learn(earliest, latest).count(), 0);
}

TEST(ClockSkewTableTest, OneSkewPerHostSharedByAllItsUsers) {
  ClockSkewTable table;
  ClockSkew& ec2 = table.forHost("https://ec2.eu-west-1.amazonaws.com");
  EXPECT_EQ(&ec2, &table.forHost("https://ec2.eu-west-1.amazonaws.com"));
  EXPECT_NE(&ec2, &table.forHost("https://ec2.us-east-1.amazonaws.com"));
  EXPECT_EQ(processClockSkews(), processClockSkews());

  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&table, i] {
      for (int j = 0; j < 200; ++j) table.forHost("https://host-" + std::to_string((i + j) % 5)).offset();
    });
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace
}  // namespace tv::aws
