#include "report/formats/generated_at.h"

#include <gtest/gtest.h>

namespace tv::report {
namespace {

class FixedClock final : public Clock {
 public:
  TimePoint now() const override { return TimePoint(std::chrono::seconds(1'800'000'000)); }
  void sleepFor(std::chrono::milliseconds) const override {}
};

TEST(GeneratedAtTest, SourceDateEpochWinsOverTheClockWhenItIsAWholeNumber) {
  const FixedClock clock;
  struct Case {
    std::string value;
    std::time_t expected;
  };
  for (const Case& c : {Case{"0", 0}, Case{"1781679000", 1781679000}, Case{"", 1'800'000'000},
                        Case{"12x", 1'800'000'000}, Case{"-5", 1'800'000'000}}) {
    MapEnvironment environment({{"SOURCE_DATE_EPOCH", c.value}});
    EXPECT_EQ(generatedAt(environment, clock).seconds, c.expected) << '"' << c.value << '"';
  }
  EXPECT_EQ(generatedAt(MapEnvironment(), clock).seconds, 1'800'000'000);
}

TEST(GeneratedAtTest, TextIsTheUtcMinute) {
  EXPECT_EQ(GeneratedAt{.seconds = 0}.text(), "1970-01-01 00:00 UTC");
  EXPECT_EQ(GeneratedAt{.seconds = 1781679059}.text(), "2026-06-17 06:50 UTC");
}

}  // namespace
}  // namespace tv::report
