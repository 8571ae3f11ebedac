/*
 * Checks where the report's time comes from and how it reads, with a clock that stands still so
 * that results can be compared exactly.
 */
#include "report/formats/generated_at.h"

#include <gtest/gtest.h>

namespace tv::report {
namespace {

// The fixed time differs from every epoch value tried below, so a result shows which source was
// used.
class FixedClock final : public Clock {
 public:
  TimePoint now() const override { return TimePoint(std::chrono::seconds(1'800'000'000)); }
  void sleepFor(std::chrono::milliseconds) const override {}
};

TEST(GeneratedAtTest, SourceDateEpochWinsOverTheClockAndIsRefusedBeyondTheYear9999) {
  const FixedClock clock;
  struct Case {
    std::string value;
    std::time_t expected;
  };
  // Both ends of the range are accepted, and an empty value falls back to the clock.
  for (const Case& c : {Case{"0", 0}, Case{"1781679000", 1781679000}, Case{"253402300799", 253402300799},
                        Case{"", 1'800'000'000}}) {
    MapEnvironment environment({{"SOURCE_DATE_EPOCH", c.value}});
    const auto generated = generatedAt(environment, clock);
    ASSERT_TRUE(generated.has_value()) << generated.error().text();
    EXPECT_EQ(generated->seconds, c.expected) << '"' << c.value << '"';
  }
  EXPECT_EQ(generatedAt(MapEnvironment(), clock)->seconds, 1'800'000'000);
  // The first value is one second past the limit. The twenty nines overflow the parser, "-5"
  // parses but is negative, "12x" leaves a rest, and a leading blank is not skipped.
  for (const std::string value : {"253402300800", "67768036191676800", "9223372036854775807", "99999999999999999999",
                                  "-5", "12x", " 1"}) {
    MapEnvironment environment({{"SOURCE_DATE_EPOCH", value}});
    const auto generated = generatedAt(environment, clock);
    ASSERT_FALSE(generated.has_value()) << value;
    EXPECT_EQ(generated.error().text(), "SOURCE_DATE_EPOCH \"" + value +
                                            "\" is not a whole number of seconds from 0 to 253402300799 (the end of "
                                            "the year 9999)");
  }
}

TEST(GeneratedAtTest, TextIsTheUtcMinute) {
  EXPECT_EQ(GeneratedAt{.seconds = 0}.text(), "1970-01-01 00:00 UTC");
  // The 59 seconds are dropped, not rounded up to 06:51.
  EXPECT_EQ(GeneratedAt{.seconds = 1781679059}.text(), "2026-06-17 06:50 UTC");
  EXPECT_EQ(GeneratedAt{.seconds = kLastSourceDateEpoch}.text(), "9999-12-31 23:59 UTC");
}

}  // namespace
}  // namespace tv::report
