#include "aws/config/setting_value.h"

#include <charconv>

namespace tv::aws {

Result<bool> parseBoolSetting(std::string_view value, std::string_view origin) {
  const auto lower = toLower(trim(value));
  if (lower == "true") return true;
  if (lower == "false") return false;
  return failf("invalid value {:?} for {}: expected true or false", std::string(value), origin);
}

Result<int> parseIntSetting(std::string_view value, std::string_view origin, int min, int max) {
  const auto text = trim(value);
  int number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || number < min || number > max)
    return failf("invalid value {:?} for {}: expected an integer from {} to {}", std::string(value), origin, min, max);
  return number;
}

Result<RetryMode> parseRetryMode(std::string_view value, std::string_view origin) {
  const auto lower = toLower(trim(value));
  if (lower == "standard") return RetryMode::Standard;
  if (lower == "legacy") return RetryMode::Legacy;
  if (lower == "adaptive") return RetryMode::Adaptive;
  return failf("invalid value {:?} for {}: expected standard, legacy or adaptive", std::string(value), origin);
}

Result<bool> parseLegacyEndpointSetting(std::string_view value, std::string_view origin) {
  const auto lower = toLower(trim(value));
  if (lower == "legacy") return true;
  if (lower == "regional") return false;
  return failf("invalid value {:?} for {}: expected regional or legacy", std::string(value), origin);
}

}  // namespace tv::aws
