/*
 * Converts ISO 8601 texts and epoch seconds to Timestamp. parseIso8601 walks the text once with a
 * shared position that readDigits and expectChar advance, then checks the calendar values, applies
 * the offset and tests the range. fromEpochSeconds tests the range first and then rounds. Both use
 * kLimit to refuse a value before it is converted to Timestamp's finer resolution, where it could
 * overflow.
 */
#include "aws/protocol/timestamp.h"

#include <chrono>
#include <cmath>
#include <optional>

namespace tv::aws {

namespace {

// About ±292 years around 1970 fit a nanosecond time point; times are kept well inside that
// (about 1685 to 2255), which no credential expiry or answer of a service leaves.
constexpr std::chrono::seconds kLimit{9'000'000'000};

bool inRange(std::chrono::seconds since_epoch) { return since_epoch >= -kLimit && since_epoch <= kLimit; }

// Reads exactly `count` digits at `pos`, advancing it.
std::optional<int> readDigits(std::string_view text, std::size_t& pos, std::size_t count) {
  // On failure `pos` stays where it was, here and for a non-digit below.
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

bool expectChar(std::string_view text, std::size_t& pos, char c) {
  // A 'T' also matches 't'; other characters must match exactly.
  if (pos >= text.size() || (text[pos] != c && !(c == 'T' && text[pos] == 't'))) return false;
  ++pos;
  return true;
}

}  // namespace

Result<Timestamp> parseIso8601(std::string_view text) {
  auto invalid = [&] { return failf("invalid timestamp \"{}\"", text); };
  std::size_t pos = 0;
  auto year = readDigits(text, pos, 4);
  if (!year || !expectChar(text, pos, '-')) return invalid();
  auto month = readDigits(text, pos, 2);
  if (!month || !expectChar(text, pos, '-')) return invalid();
  auto day = readDigits(text, pos, 2);
  if (!day || !expectChar(text, pos, 'T')) return invalid();
  auto hour = readDigits(text, pos, 2);
  if (!hour || !expectChar(text, pos, ':')) return invalid();
  auto minute = readDigits(text, pos, 2);
  if (!minute || !expectChar(text, pos, ':')) return invalid();
  auto second = readDigits(text, pos, 2);
  if (!second) return invalid();

  std::chrono::nanoseconds fraction{0};
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t digits = 0;
    std::int64_t nanos = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits past the ninth are read but dropped, so the fraction is cut, not rounded:
      // ".1234567891" gives 123456789 ns.
      if (digits < 9) nanos = nanos * 10 + (text[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return invalid();
    // Scales short fractions up to nanoseconds: ".359" has three digits, so 359 is multiplied by
    // ten six times to 359000000.
    for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
    fraction = std::chrono::nanoseconds(nanos);
  }

  std::chrono::minutes offset{0};
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    auto offsetHours = readDigits(text, pos, 2);
    if (!offsetHours || !expectChar(text, pos, ':')) return invalid();
    auto offsetMinutes = readDigits(text, pos, 2);
    if (!offsetMinutes) return invalid();
    // The sign covers hours and minutes alike. The offset is later subtracted to reach UTC:
    // 05:29:03+02:00 becomes 03:29:03.
    offset = sign * (std::chrono::hours(*offsetHours) + std::chrono::minutes(*offsetMinutes));
  } else {
    return invalid();
  }
  // Anything left after the zone makes the text invalid.
  if (pos != text.size()) return invalid();

  std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                   std::chrono::day(static_cast<unsigned>(*day))};
  // ok() refuses dates such as February 30. Second 60 is let through for leap seconds and runs on
  // into the next minute: 23:59:60 becomes 00:00:00 of the following day.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return invalid();
  // Whole seconds first: any four-digit year fits them, while a time point of Timestamp's
  // resolution holds only about 1678 to 2262.
  const std::chrono::sys_seconds whole = std::chrono::sys_days(date) + std::chrono::hours(*hour) +
                                         std::chrono::minutes(*minute) + std::chrono::seconds(*second) - offset;
  if (!inRange(whole.time_since_epoch())) return failf("timestamp \"{}\" is out of range", text);
  return Timestamp(std::chrono::duration_cast<Timestamp::duration>(whole.time_since_epoch() + fraction));
}

Result<Timestamp> fromEpochSeconds(double seconds) {
  // NaN needs the isfinite test, since comparing it with the limit is false. The limit also keeps
  // the product below at 9e15 or less, which llround can return.
  if (!std::isfinite(seconds) || std::fabs(seconds) > static_cast<double>(kLimit.count()))
    return failf("invalid epoch timestamp {}", seconds);
  auto micros = std::chrono::microseconds(std::llround(seconds * 1e6));
  return Timestamp(std::chrono::duration_cast<Timestamp::duration>(micros));
}

}  // namespace tv::aws
