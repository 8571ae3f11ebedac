/*
 * Splits one raw header line into views and decides from them whether the announced body exceeds a
 * limit. The views point into the caller's buffer and are valid only as long as it is.
 */
#include "aws/http/response_header.h"

#include <strings.h>

#include <charconv>
#include <system_error>

namespace tv::aws {
namespace {

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

HeaderLine parseHeaderLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) return {HeaderLineKind::StatusLine, {}, {}};
  // Only the first colon splits: "Host: a:80" gives the value "a:80". A line without one, such as
  // the blank line ending the block, is Other.
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return {HeaderLineKind::Field, line.substr(0, colon), trimBlanks(line.substr(colon + 1))};
}

bool announcesMoreThan(const HeaderLine& line, std::size_t max_body_bytes) {
  constexpr std::string_view kContentLength = "content-length";
  if (line.kind != HeaderLineKind::Field || line.name.size() != kContentLength.size() ||
      strncasecmp(line.name.data(), kContentLength.data(), kContentLength.size()) != 0)
    return false;
  const std::string_view value = line.value;
  if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) return false;
  std::size_t length = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  // On overflow from_chars leaves length at 0, so only the error shows that the number is too
  // large. A length equal to the limit gives false.
  return error == std::errc::result_out_of_range || length > max_body_bytes;
}

}  // namespace tv::aws
