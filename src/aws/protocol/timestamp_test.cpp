/*
 * Covers both timestamp conversions by comparing the time since the epoch, with most ISO cases
 * built around one base instant. Malformed texts and well-formed but unrepresentable times are
 * kept apart, because parseIso8601 reports them with different messages.
 */
#include "aws/protocol/timestamp.h"

#include <gtest/gtest.h>

namespace tv::aws {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// 2026-12-15T03:29:03Z
constexpr seconds kBase{1797305343};

// `expected` is the time since the epoch in Timestamp's own resolution, so fractions compare
// exactly.
struct IsoCase {
  const char* text;
  Timestamp::duration expected;
};

class ParseIso8601Test : public ::testing::TestWithParam<IsoCase> {};

TEST_P(ParseIso8601Test, ReadsEveryFractionLengthAndOffset) {
  auto parsed = parseIso8601(GetParam().text);
  ASSERT_TRUE(parsed) << parsed.error().text();
  EXPECT_EQ(parsed->time_since_epoch(), GetParam().expected);
}

// The ten-digit fraction loses its last digit. The two offset cases name the base instant in other
// zones: 05:29:03 less two hours and 01:29:03 plus two hours are both 03:29:03 UTC.
INSTANTIATE_TEST_SUITE_P(Cases, ParseIso8601Test,
                         ::testing::Values(IsoCase{"2026-12-15T03:29:03Z", kBase},
                                           IsoCase{"2026-12-15T03:29:03.359Z", kBase + milliseconds(359)},
                                           IsoCase{"2026-12-15T03:29:03.499239Z", kBase + microseconds(499239)},
                                           IsoCase{"2026-12-15T03:29:03.1234567891Z", kBase + nanoseconds(123456789)},
                                           IsoCase{"2026-12-15T05:29:03+02:00", kBase},
                                           IsoCase{"2026-12-15T01:29:03.5-02:00", kBase + milliseconds(500)},
                                           IsoCase{"1970-01-01T00:00:00Z", seconds(0)}));

// Among these are a missing zone, a space in place of 'T', a month 13 and a point without digits.
// The bare epoch number fails after "1797", where '-' is expected.
TEST(ParseIso8601Test, RejectsMalformedTexts) {
  for (const char* text : {"", "2026-12-15", "2026-12-15T03:29:03", "2026-12-15 03:29:03Z", "2026-13-15T03:29:03Z",
                           "2026-02-30T03:29:03Z", "2026-12-15T03:29:03.Z", "2026-12-15T03:29:03Zjunk", "1797305343"}) {
    auto parsed = parseIso8601(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().text(), fmt::format("invalid timestamp \"{}\"", text));
  }
}

TEST(ParseIso8601Test, TimesBeyondTheRepresentableRangeAreErrors) {
  // The last text, in 2255, would still fit a nanosecond time point but lies past the narrower
  // limit, which falls early in that year.
  for (const char* text : {"2263-01-01T00:00:00Z", "0208-01-01T00:00:00Z", "9999-12-31T23:59:59.999999999Z",
                           "0000-01-01T00:00:00+23:59", "2255-12-31T00:00:00Z"}) {
    auto parsed = parseIso8601(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().text(), fmt::format("timestamp \"{}\" is out of range", text));
  }
  EXPECT_TRUE(parseIso8601("2254-12-31T23:59:59.999Z"));
  EXPECT_TRUE(parseIso8601("1686-01-01T00:00:00Z"));
}

TEST(FromEpochSecondsTest, RoundsToMicrosecondsAndRejectsNonFinite) {
  EXPECT_EQ(fromEpochSeconds(1797304422.748)->time_since_epoch(), seconds(1797304422) + milliseconds(748));
  EXPECT_EQ(fromEpochSeconds(0)->time_since_epoch(), seconds(0));
  EXPECT_FALSE(fromEpochSeconds(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(fromEpochSeconds(std::numeric_limits<double>::quiet_NaN()));
  // Finite, so it is the range test that refuses it.
  EXPECT_FALSE(fromEpochSeconds(1e300));
}

}  // namespace
}  // namespace tv::aws
