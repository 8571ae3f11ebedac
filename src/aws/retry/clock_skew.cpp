#include "aws/retry/clock_skew.h"

#include <chrono>
#include <ctime>
#include <string>

namespace tv::aws {
namespace {

constexpr int kFirstPlausibleYear = 2000;
constexpr int kLastPlausibleYear = 2199;

std::chrono::milliseconds measure(Clock::TimePoint serverTime, Clock::TimePoint local) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  // In milliseconds since the epoch each, so that no difference of two valid times overflows.
  return duration_cast<milliseconds>(serverTime.time_since_epoch()) - duration_cast<milliseconds>(local.time_since_epoch());
}

// The value of two ASCII digits, or -1.
int twoDigits(std::string_view text, std::size_t at) {
  const char tens = text[at];
  const char ones = text[at + 1];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return -1;
  return (tens - '0') * 10 + (ones - '0');
}

// The form every server sends ("Tue, 15 Dec 2026 03:13:25 GMT"), read without strptime, which
// costs more than the rest of an answer's handling. Anything else (another case, a day the month
// lacks, a leap second) is left to strptime.
std::optional<Clock::TimePoint> parseFixedHttpDate(std::string_view text) {
  static constexpr std::string_view kDays = "SunMonTueWedThuFriSat";
  static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
      text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT")
    return std::nullopt;
  const auto day = kDays.find(text.substr(0, 3));
  const auto month = kMonths.find(text.substr(8, 3));
  if (day == std::string_view::npos || day % 3 != 0 || month == std::string_view::npos || month % 3 != 0)
    return std::nullopt;
  const int date = twoDigits(text, 5);
  const int century = twoDigits(text, 12);
  const int yearInCentury = twoDigits(text, 14);
  const int hour = twoDigits(text, 17);
  const int minute = twoDigits(text, 20);
  const int second = twoDigits(text, 23);
  if (date < 0 || century < 0 || yearInCentury < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59)
    return std::nullopt;
  // Checked before the conversion: a time point of nanoseconds cannot hold years far from now.
  const int year = century * 100 + yearInCentury;
  if (year < kFirstPlausibleYear || year > kLastPlausibleYear) return std::nullopt;
  const std::chrono::year_month_day calendarDay{std::chrono::year{year},
                                                std::chrono::month{static_cast<unsigned>(month / 3 + 1)},
                                                std::chrono::day{static_cast<unsigned>(date)}};
  if (!calendarDay.ok()) return std::nullopt;
  return Clock::TimePoint(std::chrono::sys_days(calendarDay)) + std::chrono::hours(hour) +
         std::chrono::minutes(minute) + std::chrono::seconds(second);
}

}  // namespace

std::optional<Clock::TimePoint> parseHttpDate(std::string_view text) {
  if (auto fixed = parseFixedHttpDate(text)) return fixed;
  std::tm parts{};
  const std::string copy(text);
  const char* end = strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  if (end == nullptr || *end != '\0') return std::nullopt;
  const int year = parts.tm_year + 1900;
  if (year < kFirstPlausibleYear || year > kLastPlausibleYear) return std::nullopt;
  const std::time_t seconds = timegm(&parts);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return Clock::TimePoint(std::chrono::seconds(seconds));
}

std::chrono::milliseconds ClockSkew::learn(Clock::TimePoint serverTime, Clock::TimePoint local) {
  const auto skew = measure(serverTime, local);
  offset_ms_.store(skew.count());
  return skew;
}

void ClockSkew::observe(Clock::TimePoint serverTime, Clock::TimePoint local) {
  const auto skew = measure(serverTime, local);
  if (std::chrono::abs(skew - offset()) >= kSignificant) offset_ms_.store(skew.count());
}

}  // namespace tv::aws
