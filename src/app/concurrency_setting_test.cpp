/*
 * Runs concurrencySetting on an in-memory environment through settingFor, which returns the error
 * text, or nothing on success with the number in its out-parameter.
 */
#include "app/concurrency_setting.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tv {
namespace {

std::optional<std::string> settingFor(const std::optional<std::string>& value, std::size_t& concurrency) {
  MapEnvironment environment;
  // Skipping the call leaves the variable unset, a separate case from setting it to an empty
  // string.
  if (value) environment.set(kConcurrencyVariable, *value);
  auto setting = concurrencySetting(environment);
  if (!setting) return setting.error().text();
  concurrency = *setting;
  return std::nullopt;
}

TEST(ConcurrencySettingTest, UnsetOrEmptyIsTheDefaultAndWholeNumbersUpTo64AreTaken) {
  // "016" must give 16, not the octal 14, and the long run of zeros shows that the value is
  // bounded, not the length.
  const std::pair<std::optional<std::string>, std::size_t> cases[] = {
      {std::nullopt, kDefaultConcurrency}, {"", kDefaultConcurrency}, {"1", 1}, {"2", 2}, {"16", 16}, {"64", 64}, {"016", 16}, {"0000000000000000000008", 8},
  };
  for (const auto& [value, expected] : cases) {
    // Zero is never an accepted setting, so an output left untouched would fail the comparison.
    std::size_t concurrency = 0;
    EXPECT_EQ(settingFor(value, concurrency), std::nullopt) << value.value_or("(unset)");
    EXPECT_EQ(concurrency, expected) << value.value_or("(unset)");
  }
}

TEST(ConcurrencySettingTest, AnythingElseIsRefusedWithTheValueQuoted) {
  // 18446744073709551617 is 2^64 + 1, which would wrap to an acceptable 1 in 64 bits.
  const std::pair<std::string, std::string> cases[] = {
      {"0", R"("0")"},
      {"65", R"("65")"},
      {"-1", R"("-1")"},
      {"+4", R"("+4")"},
      {" 4", R"(" 4")"},
      {"4 ", R"("4 ")"},
      {"4.0", R"("4.0")"},
      {"1e1", R"("1e1")"},
      {"eight", R"("eight")"},
      {"18446744073709551617", R"("18446744073709551617")"},
      {"\t\"x\\", R"("\t\"x\\")"},
      {"\xff", R"("\xff")"},
  };
  for (const auto& [value, quoted] : cases) {
    std::size_t concurrency = 0;
    EXPECT_EQ(settingFor(value, concurrency),
              "Invalid TALLYVANE_CONCURRENCY " + quoted + ": want a whole number from 1 to 64")
        << value;
  }
}

}  // namespace
}  // namespace tv
