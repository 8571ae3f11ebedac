#pragma once
// Requests of one operation sent side by side from one thread: a counter that would ask for one
// repository or table after another asks for several at once (the clients' batch calls), so its
// chain of requests one after another is shorter. What it learns and which error it reports stay
// those of the one-after-another order: answers are handed on in the order of the requests, and
// the failure reported is that of the first request (in that order) that failed.

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/error.h"
#include "counter/paging.h"

namespace tv::counter {

// At most this many requests of one batch are in flight at once. The services' request quotas are
// per account and region and shared by every counter of the pair, and each request in flight holds
// a connection of its own to the host: a few at a time shorten a chain by that factor while
// keeping one pair's share of both small.
inline constexpr std::size_t kRequestsInFlight = 8;

// Sends `requests` through `sendBatch(std::span<const Request>)`, which returns the Results in the
// same order, kRequestsInFlight at a time, and hands each Result in order to
// `onAnswer(std::size_t index, Result&)`, which returns a Status. Its first failure is returned
// and no later slice is sent.
template <typename Request, typename SendBatch, typename OnAnswer>
Status forEachAnswer(std::span<const Request> requests, SendBatch&& sendBatch, OnAnswer&& onAnswer) {
  for (std::size_t start = 0; start < requests.size(); start += kRequestsInFlight) {
    auto answers = sendBatch(requests.subspan(start, std::min(kRequestsInFlight, requests.size() - start)));
    for (std::size_t i = 0; i < answers.size(); ++i) TV_TRY(onAnswer(start + i, answers[i]));
  }
  return {};
}

// The failure of one listing of forEachPageTogether.
struct ListingFailure {
  std::size_t listing;  // index into the requests
  Error error;
};

// Pages through one listing per request side by side: the first pages of all, then the next pages
// of those that have more, and so on, each round sent through forEachAnswer's slices. Each page
// goes to `onPage(std::size_t listing, Response&)` as forEachPage would hand it (pages of one
// listing in their order; tokens checked the same way). A failure ends its listing, and the
// listings after it, whose outcome no longer matters; the one returned is that of the first
// listing that failed.
template <typename Request, typename SendBatch, typename OnPage>
std::expected<void, ListingFailure> forEachPageTogether(std::vector<Request> requests, const Listing& listing,
                                                        SendBatch&& sendBatch, OnPage&& onPage) {
  std::vector<std::unordered_set<std::string>> returnedTokens(requests.size());
  // Hands on a listing's page; true when the listing has more.
  auto takePage = [&](std::size_t index, auto& response) -> Result<bool> {
    if (!response) return std::unexpected(std::move(response).error());
    std::optional<std::string>& next = response->NextToken;
    const bool ends = !next || (next->empty() && listing.emptyToken == EmptyToken::Ends);
    if (!ends && !returnedTokens[index].insert(*next).second) {
      return failf("{} {} returned a page token it had returned before", listing.service, listing.operation);
    }
    TV_TRY(onPage(index, *response));
    if (ends) return false;
    requests[index].NextToken = std::move(next);
    return true;
  };

  std::optional<ListingFailure> first;
  std::vector<std::size_t> going(requests.size());
  std::iota(going.begin(), going.end(), std::size_t{0});
  while (!going.empty()) {
    std::vector<Request> round;
    for (std::size_t index : going) round.push_back(requests[index]);
    std::vector<std::size_t> more;
    // Stops at the round's first failure: the listings after it are left, those before go on.
    [[maybe_unused]] Status answered =
        forEachAnswer(std::span<const Request>(round), sendBatch, [&](std::size_t i, auto& response) -> Status {
          const std::size_t index = going[i];
          auto taken = takePage(index, response);
          if (!taken) {
            first = ListingFailure{index, std::move(taken).error()};
            return std::unexpected(first->error);
          }
          if (*taken) more.push_back(index);
          return {};
        });
    going = std::move(more);
  }
  if (first) return std::unexpected(std::move(*first));
  return {};
}

}  // namespace tv::counter
