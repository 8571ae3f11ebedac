/*
 * Looks up response headers without regard to case and gives transports a default way to send a
 * batch, one request after another.
 */
#include "aws/http/http_client.h"

#include <algorithm>
#include <cctype>

namespace tv::aws {

namespace {
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  // std::tolower is undefined for negative values other than EOF, so each char goes through
  // unsigned char first.
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}
}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoreCase(key, name)) return value;
  }
  return std::nullopt;
}

std::vector<std::expected<HttpResponse, TransportError>> HttpClient::sendAll(std::span<const HttpRequest> requests) {
  std::vector<std::expected<HttpResponse, TransportError>> outcomes;
  outcomes.reserve(requests.size());
  // A failed request fills its own place in the outcomes and does not stop those after it.
  for (const HttpRequest& request : requests) outcomes.push_back(send(request));
  return outcomes;
}

}  // namespace tv::aws
