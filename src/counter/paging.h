#pragma once
// The page loop shared by the counters.
//
// Every list operation that a counter pages through works alike: the first request carries no
// NextToken, each later one carries the token of the response before it and keeps every other
// field. The services differ in one point, what a NextToken that is present but empty means:
// Cloud Control and the two ECR services send it back like any other token, while ECS and EKS
// (and the EC2 listing the EKS counter makes) take it as the end. Each caller names its rule.

#include <optional>
#include <string>
#include <utility>

#include "util/error.h"

namespace tv::counter {

enum class EmptyToken {
  Continues,  // a present but empty token is sent back in another request
  Ends,       // a present but empty token ends the paging like an absent one
};

// Sends `request` through `sendPage` and hands every response to `onPage`, page after page.
// `sendPage(const Request&)` returns a Result of the response; `onPage(Response&)` returns a
// Status. The first failure of either ends the loop and is returned unchanged.
template <typename Request, typename SendPage, typename OnPage>
Status forEachPage(Request request, EmptyToken emptyToken, SendPage&& sendPage, OnPage&& onPage) {
  for (;;) {
    auto response = sendPage(std::as_const(request));
    if (!response) return std::unexpected(std::move(response).error());
    TV_TRY(onPage(*response));
    std::optional<std::string>& next = response->NextToken;
    if (!next || (next->empty() && emptyToken == EmptyToken::Ends)) return {};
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
