#pragma once
// The page loop shared by every listing of the application.
//
// Every list operation works alike: the first request carries no NextToken, each later one
// carries the token of the response before it and keeps every other field. The services differ
// in one point, what a NextToken that is present but empty means: Cloud Control, the two ECR
// services and Organizations send it back like any other token, while ECS and EKS (and the EC2
// listing the EKS counter makes) take it as the end. Each caller names its rule.
//
// A service that hands back a token it has already returned in the same listing (the one just
// sent, or any earlier one) would keep the loop going round forever, so that ends the listing
// with an error that names the service and the operation.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "util/error.h"

namespace tv::counter {

enum class EmptyToken {
  Continues,  // a present but empty token is sent back in another request
  Ends,       // a present but empty token ends the paging like an absent one
};

// One list operation as the loop needs to know it.
struct Listing {
  std::string_view service;    // as users know it: "ECS", "Cloud Control"
  std::string_view operation;  // "ListServices"
  EmptyToken emptyToken;
};

// Sends `request` through `sendPage` and hands every response to `onPage`, page after page.
// `sendPage(const Request&)` returns a Result of the response; `onPage(Response&)` returns a
// Status. The first failure of either ends the loop and is returned unchanged; a returned token
// that comes back ends it with an error before its page is handed on.
template <typename Request, typename SendPage, typename OnPage>
Status forEachPage(Request request, const Listing& listing, SendPage&& sendPage, OnPage&& onPage) {
  std::unordered_set<std::string> returnedTokens;
  for (;;) {
    auto response = sendPage(std::as_const(request));
    if (!response) return std::unexpected(std::move(response).error());
    std::optional<std::string>& next = response->NextToken;
    const bool ends = !next || (next->empty() && listing.emptyToken == EmptyToken::Ends);
    if (!ends && !returnedTokens.insert(*next).second) {
      return failf("{} {} returned a page token it had returned before", listing.service, listing.operation);
    }
    TV_TRY(onPage(*response));
    if (ends) return {};
    request.NextToken = std::move(next);
  }
}

// Passes a successful result through and wraps a failure's error under the formatted message.
template <typename T, typename... Args>
Result<T> wrapFailure(Result<T> result, fmt::format_string<Args...> format, Args&&... args) {
  if (result) return result;
  return std::unexpected(Error::wrap(std::move(result).error(), format, std::forward<Args>(args)...));
}

}  // namespace tv::counter
